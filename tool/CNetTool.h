#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/Console.h"

namespace tovarin {

// CNetTool is the frame of a console network tool. It turns the argument
// vector into named options, prints the header and the help screen, warns
// about arguments it cannot use, checks that obligatory options are present,
// hands every option value to the concrete tool and turns the outcome into
// the exit code. It knows nothing of what the tool does: a concrete tool
// derives from it, registers its options and overrides the virtual hooks.
//
// Everything is printed to standard output. Diagnostic lines begin with "%".
// Exit codes: 0 success or help asked for, 1 unusable command line, 2 the
// socket library could not be started (or whatever Execute returns).
class CNetTool {
 public:
  CNetTool();
  virtual ~CNetTool();

  CNetTool(const CNetTool&) = delete;
  CNetTool& operator=(const CNetTool&) = delete;

  // Run parses the arguments, dispatches them and executes the tool.
  // Returns the process exit code. Call once per object.
  [[nodiscard]] int Run(int argc, const char* const* argv);

  // PrintHelp prints the header, description, usage and examples (nothing
  // in quiet mode).
  void PrintHelp();
  // PrintHeader prints the two header lines and an empty line (nothing in
  // quiet mode).
  void PrintHeader();
  // ReportWrongParameters prints one warning per unusable argument, also in
  // quiet mode, and returns their number.
  int ReportWrongParameters();
  // SplitArguments fills givenOptions and wrongParams from argv[1..argc-1].
  void SplitArguments(int argc, const char* const* argv);
  // CheckAndDispatch fills in defaults, reports missing obligatory options
  // and hands every given option to HandleOption in name order. Returns
  // false when the run must stop.
  [[nodiscard]] bool CheckAndDispatch();
  // PrintError prints text (as data, not as a format) followed by the
  // system's text for code when code is not 0.
  void PrintError(const char* text, int32_t code);

  void SetTitleColor();
  void SetNormalColor();
  void SetHeaderColor();

 protected:
  virtual void PrintDescription() {}
  virtual void PrintUsage() {}
  virtual void PrintExamples() {}
  // RegisterOptions fills optionTable, obligatoryParams and defaultValues.
  // Every concrete tool overrides it; the frame registers nothing.
  virtual void RegisterOptions() {}
  virtual void AfterParse() {}
  virtual bool BeforeDispatch() { return true; }
  virtual bool AfterDispatch() { return true; }
  // HandleOption receives one given option (name in lower case, without the
  // prefix) and its value as typed. Returns false, after printing its own
  // message, to stop the run.
  virtual bool HandleOption(const std::string& name, const std::string& value) = 0;
  // Execute does the tool's work and returns the exit code.
  virtual int32_t Execute() = 0;

  const char* toolName = "";
  const char* toolVersion = "";
  const char* exeName = "";
  int32_t minArgCount = 1;
  bool quiet = false;
  // Option names are stored without prefix and in lower case.
  std::map<std::string, std::string> givenOptions;
  std::map<std::string, bool> optionTable;                            // name -> takes a value
  std::vector<std::pair<std::string, std::string>> obligatoryParams;  // name, description
  std::vector<std::pair<std::string, std::string>> defaultValues;     // name, value
  std::vector<std::string> wrongParams;                               // as typed, in argument order
  ConsoleOut consoleOut;

 private:
  void SetColor(uint16_t attribute);
  void SplitArgument(const std::string& argument);
  void RecordOption(const std::string& name, const std::string& value);
};

}  // namespace tovarin
