/*
 * Tests CNetTool's Run path through a subclass that records each hook call. Arguments are split
 * into given options and wrong parameters, missing obligatory options are reported, then options
 * are handled in name order with defaults added, and Execute runs last. Each run's stdout is
 * captured and compared with the header plus the lines the hooks print. PrintError's formatting is
 * checked on its own.
 */
#include "tool/CNetTool.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "platform/SocketLibrary.h"

using namespace tovarin;

namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

// A tool with options a (value), b (value), f (flag) and z (value, with a
// default), one obligatory option, and a record of what reached it.
class RecordingTool : public CNetTool {
 public:
  // These names and the version make up kHeader, which every non-quiet run prints first.
  RecordingTool() {
    toolName = "Probe";
    toolVersion = "9.9";
    exeName = "probe";
    minArgCount = 1;
  }

  // Each HandleOption call in order, including the refused one.
  std::vector<std::pair<std::string, std::string>> handled;
  std::string refuse;  // HandleOption refuses this name
  bool beforeResult = true;
  bool afterResult = true;
  bool registered = false;
  bool executed = false;

  const std::map<std::string, std::string>& given() const { return givenOptions; }
  const std::vector<std::string>& wrong() const { return wrongParams; }
  bool isQuiet() const { return quiet; }

 protected:
  void RegisterOptions() override {
    registered = true;
    // True marks an option that takes a value; a flag given any colon, as "-f:1", becomes a wrong
    // parameter.
    optionTable = {{"a", true}, {"b", true}, {"f", false}, {"q", false}, {"z", true}};
    // The description is quoted in the "is missed" line.
    obligatoryParams = {{"a", "the a option"}, {"b", "the b option"}};
    // z is handled with "zed" and shows in givenOptions when not typed.
    defaultValues = {{"z", "zed"}};
  }
  bool BeforeDispatch() override { return beforeResult; }
  bool AfterDispatch() override { return afterResult; }
  // Returning false stops the dispatch, so Run ends with code 1 and Execute is skipped.
  bool HandleOption(const std::string& name, const std::string& value) override {
    handled.emplace_back(name, value);
    if (name == refuse) {
      std::printf("%%refused %s\n", name.c_str());
      return false;
    }
    return true;
  }
  // Run returns this 7 as its own exit code.
  int32_t Execute() override {
    executed = true;
    std::printf("executed\n");
    return 7;
  }
};

const char kHeader[] =
    "Probe v9.9 - made by the Tovarin developers\n"
    "Documentation: README.md in the Tovarin sources\n\n";

struct RunOutcome {
  int code;
  std::string out;
};

// The program name goes in front as argv[0]. The flush moves printf's buffered text into the
// capture before it is read.
RunOutcome runTool(RecordingTool& tool, std::vector<const char*> args) {
  args.insert(args.begin(), "probe");
  testing::internal::CaptureStdout();
  int code = tool.Run(static_cast<int>(args.size()), args.data());
  std::fflush(stdout);
  return {code, testing::internal::GetCapturedStdout()};
}

TEST(CNetToolSplit, SortsArgumentsIntoOptionsAndWrongParameters) {
  RecordingTool tool;
  // "/B:x" takes b as "x", so a slash prefix works like a dash. "-A:Value:With:Colons" sets a to
  // everything after the first colon, and the final "-a" replaces that.
  RunOutcome run = runTool(tool, {"-A:Value:With:Colons", "/B:x", "-F", "bare", "-", "--a:x",
                                  "-f:", "-f:1", "-b:", "-unknown", "-:x", "-a"});
  // A later occurrence replaces the earlier value; -a without a colon has
  // the empty value.
  EXPECT_THAT(tool.given(),
              ElementsAre(Pair("a", ""), Pair("b", "x"), Pair("f", ""), Pair("z", "zed")));
  // Wrong parameters keep their typed text and order. Each is an empty name, a double dash, an
  // unknown name, a flag with a colon, or a value option with nothing after its colon.
  EXPECT_THAT(tool.wrong(),
              ElementsAre("bare", "-", "--a:x", "-f:", "-f:1", "-b:", "-unknown", "-:x"));
  // Wrong parameters are only warned about and do not stop the run.
  EXPECT_EQ(run.code, 7);
}

TEST(CNetToolSplit, KeepsTheCaseOfValuesAndLowersNames) {
  RecordingTool tool;
  runTool(tool, {"-A:MiXeD", "-B:ÄÖ:Ü"});
  EXPECT_THAT(tool.given(), ElementsAre(Pair("a", "MiXeD"), Pair("b", "ÄÖ:Ü"), Pair("z", "zed")));
}

TEST(CNetToolDispatch, HandlesOptionsInNameOrderWithDefaults) {
  RecordingTool tool;
  RunOutcome run = runTool(tool, {"-f", "-b:2", "-a:1"});
  // Typed order was f, b, a, yet handling follows name order: a, b, f, z.
  EXPECT_THAT(tool.handled,
              ElementsAre(Pair("a", "1"), Pair("b", "2"), Pair("f", ""), Pair("z", "zed")));
  EXPECT_EQ(run.out, std::string(kHeader) + "executed\n");
  EXPECT_EQ(run.code, 7);
}

TEST(CNetToolDispatch, GivenValueWinsOverDefault) {
  RecordingTool tool;
  runTool(tool, {"-a:1", "-b:2", "-z:given"});
  EXPECT_THAT(tool.handled.back(), Pair("z", "given"));
}

TEST(CNetToolDispatch, StopsAtTheFirstRefusedOption) {
  RecordingTool tool;
  tool.refuse = "b";
  RunOutcome run = runTool(tool, {"-f", "-b:2", "-a:1"});
  // Refusing b means f and z are never handled.
  EXPECT_THAT(tool.handled, ElementsAre(Pair("a", "1"), Pair("b", "2")));
  EXPECT_EQ(run.out, std::string(kHeader) + "%refused b\n");
  EXPECT_EQ(run.code, 1);
  EXPECT_FALSE(tool.executed);
}

TEST(CNetToolDispatch, ReportsEveryMissingObligatoryOptionAndDispatchesNothing) {
  RecordingTool tool;
  // The warning for -x comes first, then one line per missing option in name order. No option is
  // handled.
  RunOutcome run = runTool(tool, {"-f", "-x"});
  EXPECT_EQ(run.out, std::string(kHeader) +
                         "%Wrong parameter (will be ignored): -x\n"
                         "%Obligatory parameter 'a' is missed. (the a option)\n"
                         "%Obligatory parameter 'b' is missed. (the b option)\n");
  EXPECT_TRUE(tool.handled.empty());
  EXPECT_EQ(run.code, 1);
}

TEST(CNetToolDispatch, BeforeOrAfterDispatchRefusingEndsWithCodeOneSilently) {
  for (bool refuseBefore : {true, false}) {
    SCOPED_TRACE(refuseBefore ? "BeforeDispatch" : "AfterDispatch");
    RecordingTool tool;
    // Exactly one hook refuses per pass. Refusing AfterDispatch still lets every option be
    // handled.
    tool.beforeResult = !refuseBefore;
    tool.afterResult = refuseBefore;
    RunOutcome run = runTool(tool, {"-a:1", "-b:2"});
    EXPECT_EQ(run.out, kHeader);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(tool.handled.empty(), refuseBefore);
    EXPECT_FALSE(tool.executed);
  }
}

TEST(CNetToolRun, QuietSuppressesTheHeaderButNotTheWarnings) {
  RecordingTool tool;
  // The name is lowered, so "-Q" is q and sets quiet.
  RunOutcome run = runTool(tool, {"-Q", "-a:1", "junk"});
  EXPECT_TRUE(tool.isQuiet());
  EXPECT_EQ(run.out,
            "%Wrong parameter (will be ignored): junk\n"
            "%Obligatory parameter 'b' is missed. (the b option)\n");
}

TEST(CNetToolRun, FailedSocketStartupEndsWithCodeTwoBeforeParsing) {
  RecordingTool tool;
  // Reset to 0 afterwards so later tests start sockets normally. The failure comes before the
  // header and before RegisterOptions.
  setSocketStartupFailureForTesting(ENOBUFS);
  RunOutcome run = runTool(tool, {"-a:1", "-b:2"});
  setSocketStartupFailureForTesting(0);
  EXPECT_EQ(run.out, "%Failed to initialize Windows Sockets: No buffer space available\n");
  EXPECT_EQ(run.code, 2);
  EXPECT_FALSE(tool.registered);
  EXPECT_FALSE(tool.executed);
}

TEST(CNetToolRun, TooFewArgumentsShowHelpWithCodeOne) {
  // minArgCount 1 is always met; a tool asking for more shows the help.
  struct NeedsTwo : RecordingTool {
    NeedsTwo() { minArgCount = 2; }
  } needsTwo;
  // argc is 1 here, below 2, so the help prints with empty description and examples.
  RunOutcome run = runTool(needsTwo, {});
  EXPECT_EQ(run.out, std::string(kHeader) + "Description:\n\nExamples:\n\n");
  EXPECT_EQ(run.code, 1);
  EXPECT_FALSE(needsTwo.registered);
}

TEST(CNetToolError, PrintsTheSystemTextOrTheCode) {
  struct Case {
    int code;
    const char* expected;
  };
  // 0 prints the text alone, a known errno appends its system text, and 99999 and -5 fall back to
  // the numeric form.
  const Case cases[] = {
      {0, "%Oops\n"},
      {EACCES, "%Oops: Permission denied\n"},
      {99999, "%Oops. Error code: 99999\n"},
      {-5, "%Oops. Error code: -5\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    RecordingTool tool;
    testing::internal::CaptureStdout();
    tool.PrintError("%Oops", c.code);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expected);
  }
}

TEST(CNetToolError, PrintsTheTextAsDataNotAsAFormat) {
  RecordingTool tool;
  testing::internal::CaptureStdout();
  // Percent signs reach stdout unchanged rather than being read as printf directives.
  tool.PrintError("%s %d %%", 0);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "%s %d %%\n");
}

}  // namespace
