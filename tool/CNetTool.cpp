#include "tool/CNetTool.h"

#include <cstdio>

#include "platform/SecureWipe.h"
#include "platform/SocketLibrary.h"
#include "platform/SystemError.h"

namespace tovarin {

namespace {

// The header notices printed after "<name> v<version> - " and on the
// second header line.
constexpr const char* kMakerNotice = "made by the Tovarin developers";
constexpr const char* kSiteNotice = "Documentation: README.md in the Tovarin sources";

bool isPrefix(char c) { return c == '-' || c == '/'; }

bool isHelpSwitch(const char* argument) {
  std::string text = argument;
  return text.size() == 2 && isPrefix(text[0]) &&
         (text[1] == '?' || text[1] == 'h' || text[1] == 'H');
}

// ASCII lower case; other bytes are kept as they are.
std::string lowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return text;
}

}  // namespace

CNetTool::CNetTool() : consoleOut(standardOutputHandle()) {}

CNetTool::~CNetTool() {
  flushConsoleBuffers(consoleOut);
  // Option values may be passwords; so may a mistyped argument.
  for (auto& [name, value] : givenOptions) {
    secureWipe(value.data(), value.size());
  }
  for (std::string& argument : wrongParams) {
    secureWipe(argument.data(), argument.size());
  }
}

int CNetTool::Run(int argc, const char* const* argv) {
  if (argc < minArgCount) {
    PrintHelp();
    return 1;
  }
  if (argc > 1 && isHelpSwitch(argv[1])) {
    PrintHelp();
    return 0;
  }
  int startup = startupSocketLibrary(2, 2);
  if (startup != 0) {
    PrintError("%Failed to initialize Windows Sockets", startup);
    return 2;
  }
  RegisterOptions();
  SplitArguments(argc, argv);
  quiet = givenOptions.contains("q");
  AfterParse();
  PrintHeader();
  ReportWrongParameters();
  int32_t result = 1;
  if (CheckAndDispatch()) {
    result = Execute();
  }
  cleanupSocketLibrary();
  return result;
}

void CNetTool::SplitArguments(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i] != nullptr ? argv[i] : "";
    SplitArgument(argument);
    secureWipe(argument.data(), argument.size());  // it may carry a password
  }
}

// SplitArgument files one argument as an option or as a wrong parameter.
// Only the first ":" separates name and value, so values may hold colons.
void CNetTool::SplitArgument(const std::string& argument) {
  if (argument.size() < 2 || !isPrefix(argument[0])) {
    wrongParams.push_back(argument);
    return;
  }
  size_t colon = argument.find(':');
  size_t nameEnd = colon == std::string::npos ? argument.size() : colon;
  std::string name = lowerAscii(argument.substr(1, nameEnd - 1));
  auto option = optionTable.find(name);
  if (name.empty() || option == optionTable.end()) {
    wrongParams.push_back(argument);
    return;
  }
  bool takesValue = option->second;
  if (colon == std::string::npos) {
    // Written without a colon: recorded with an empty value, even when the
    // option takes one.
    RecordOption(name, "");
  } else if (takesValue && colon + 1 < argument.size()) {
    std::string value = argument.substr(colon + 1);
    RecordOption(name, value);
    secureWipe(value.data(), value.size());  // the stored copy is wiped with the options
  } else {
    // A lone colon, or a value given to an option that takes none.
    wrongParams.push_back(argument);
  }
}

// RecordOption stores the value of a given option. A value it replaces is
// wiped first, since it may have been a password.
void CNetTool::RecordOption(const std::string& name, const std::string& value) {
  std::string& stored = givenOptions[name];
  secureWipe(stored.data(), stored.size());
  stored = value;
}

bool CNetTool::CheckAndDispatch() {
  for (const auto& [name, value] : defaultValues) {
    givenOptions.try_emplace(name, value);
  }
  bool missing = false;
  for (const auto& [name, description] : obligatoryParams) {
    if (!givenOptions.contains(name)) {
      std::printf("%%Obligatory parameter '%s' is missed. (%s)\n", name.c_str(),
                  description.c_str());
      missing = true;
    }
  }
  if (missing || !BeforeDispatch()) {
    return false;
  }
  for (const auto& [name, value] : givenOptions) {
    if (!HandleOption(name, value)) {
      return false;
    }
  }
  return AfterDispatch();
}

int CNetTool::ReportWrongParameters() {
  for (const std::string& argument : wrongParams) {
    std::printf("%%Wrong parameter (will be ignored): %s\n", argument.c_str());
  }
  return static_cast<int>(wrongParams.size());
}

void CNetTool::PrintHeader() {
  if (quiet) {
    return;
  }
  SetHeaderColor();
  std::printf("%s v%s - %s\n", toolName, toolVersion, kMakerNotice);
  std::printf("%s\n\n", kSiteNotice);
  SetNormalColor();
}

void CNetTool::PrintHelp() {
  if (quiet) {
    return;
  }
  PrintHeader();
  SetTitleColor();
  std::printf("Description:\n");
  SetNormalColor();
  PrintDescription();
  PrintUsage();
  SetTitleColor();
  std::printf("\nExamples:\n");
  SetNormalColor();
  PrintExamples();
  std::printf("\n");
}

void CNetTool::PrintError(const char* text, int32_t code) {
  if (code == 0) {
    std::printf("%s\n", text);
    return;
  }
  std::string systemText;
  if (systemErrorText(code, systemText)) {
    std::printf("%s: %s\n", text, systemText.c_str());
  } else {
    std::printf("%s. Error code: %d\n", text, code);
  }
}

void CNetTool::SetTitleColor() { SetColor(kConsoleTitle); }

void CNetTool::SetNormalColor() { SetColor(kConsoleNormal); }

void CNetTool::SetHeaderColor() { SetColor(kConsoleHeader); }

void CNetTool::SetColor(uint16_t attribute) {
  if (consoleOut == nullptr) {
    return;
  }
  // Not a terminal, or colours switched off: the text stays unchanged.
  (void)setConsoleTextAttribute(consoleOut, attribute);
}

}  // namespace tovarin
