// --help and --version on the built program, and the command lines that stay runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/host.h"
#include "run/version.h"
#include "support/area.h"
#include "support/program.h"

namespace veskar::test {
namespace {

// The path with every link resolved.
std::string Resolved(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) throw std::runtime_error("realpath " + path);
  std::string resolved = real;
  free(real);
  return resolved;
}

// The usage's line that names the template.
std::string TemplateLine(const std::string& usage) {
  const std::size_t at = usage.find("\nTemplate: ");
  if (at == std::string::npos) return {};
  return usage.substr(at + 1, usage.find('\n', at + 1) - at - 1);
}

TEST(InfoOptionsRun, EveryHelpSpellingPrintsTheUsageAndSucceeds) {
  Installation veskar;
  veskar.SetTemplate("&D");
  const std::vector<std::string_view> spellings = NativeHost().conventions().helpOptions;
  ASSERT_GE(spellings.size(), 2u);
  for (std::string_view spelling : spellings) {
    const RunResult run = veskar.Run({std::string(spelling)});
    EXPECT_EQ(run.exitCode, 0) << spelling;
    EXPECT_EQ(run.out.rfind("Usage: veskar [OPTION]... DIRECTORY [SEPARATOR]\n", 0), 0u) << run.out;
    EXPECT_EQ(TemplateLine(run.out), "Template: " + Resolved(veskar.TemplatePath())) << run.out;
    EXPECT_EQ(run.err, "") << spelling;
  }
}

// --help names the file a run reads: through a link, the file the link leads to (the one to
// edit); in other letter case, the name it has; and when there is none, what a run looks for.
TEST(InfoOptionsRun, HelpNamesTheFileTheTemplateReallyIs) {
  Installation veskar;
  TempDir etc;
  WriteFile(etc / "VESKAR.CTL", "&D");
  ASSERT_EQ(symlink((etc / "VESKAR.CTL").c_str(), veskar.TemplatePath().c_str()), 0);
  EXPECT_EQ(TemplateLine(veskar.Run({"--help"}).out), "Template: " + Resolved(etc / "VESKAR.CTL"));

  ASSERT_EQ(unlink(veskar.TemplatePath().c_str()), 0);
  WriteFile(veskar.FilePath("Veskar.Ctl"), "&D");
  EXPECT_EQ(TemplateLine(veskar.Run({"--help"}).out),
            "Template: " + Resolved(veskar.FilePath("Veskar.Ctl")));

  ASSERT_EQ(unlink(veskar.FilePath("Veskar.Ctl").c_str()), 0);
  ASSERT_EQ(symlink((etc / "gone").c_str(), veskar.TemplatePath().c_str()), 0);  // dangling
  EXPECT_EQ(TemplateLine(veskar.Run({"--help"}).out),
            "Template: none; a run looks for " + veskar.ProgramDir() + "VESKAR.CTL");
}

// The usage shows the template's path as a failure line shows a path: a directory's name can
// neither add a line to it nor act on the terminal.
TEST(InfoOptionsRun, HelpShowsTheTemplatesPathEscaped) {
  TempDir parent;
  const std::string name = "p\x1b]0;x\a\nTemplate: \xc2\x9b";
  const std::string shown = R"(p\e]0;x\a\nTemplate: \xc2\x9b)";
  MakeDir(parent / name);
  const Installation veskar("veskar", parent / name);
  // Its path as a run names it, with the name shown escaped.
  const auto Shown = [&](std::string path) {
    const std::size_t at = path.find(name);
    return at == std::string::npos ? path : path.replace(at, name.size(), shown);
  };
  for (const bool withTemplate : {true, false}) {
    if (withTemplate) {
      veskar.SetTemplate("&D");
    } else {
      ASSERT_EQ(unlink(veskar.TemplatePath().c_str()), 0);
    }
    const RunResult run = veskar.Run({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(TemplateLine(run.out),
              withTemplate
                  ? "Template: " + Shown(Resolved(veskar.TemplatePath()))
                  : "Template: none; a run looks for " + Shown(veskar.ProgramDir()) + "VESKAR.CTL");
    EXPECT_EQ(run.out.find("\nTemplate: "), run.out.rfind("\nTemplate: ")) << run.out;
    EXPECT_EQ(std::count_if(run.out.begin(), run.out.end(),
                            [](char c) {
                              const auto byte = static_cast<unsigned char>(c);
                              return byte != '\n' && (byte < 0x20 || byte >= 0x7F);
                            }),
              0)
        << run.out;
  }
}

// Standard output as the test sets it up in the child: a full disk, or closed.
std::function<void()> OutputTo(const char* device) {
  return [device] {
    if (device == nullptr) {
      close(STDOUT_FILENO);
      return;
    }
    const int fd = open(device, O_WRONLY);
    if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(126);
  };
}

// Like any tool's, an answer that cannot be written is a failure: a line on standard error
// naming the error, and exit code 1.
TEST(InfoOptionsRun, AnswersThatCannotBeWrittenFail) {
  Installation veskar;
  veskar.SetTemplate("&D");
  struct Case {
    const char* option;
    const char* output;
    std::string err;
  };
  const Case cases[] = {
      {"--help", "/dev/full", "veskar: write error: disk full (101)\n"},
      {"--version", "/dev/full", "veskar: write error: disk full (101)\n"},
      {"-h", nullptr, "veskar: write error: invalid handle (6)\n"},
      {"--version", nullptr, "veskar: write error: invalid handle (6)\n"},
  };
  for (const Case& c : cases) {
    RunOptions options;
    options.beforeExec = OutputTo(c.output);
    const RunResult run = veskar.Run({c.option}, options);
    const std::string shown = std::string(c.option) + " to " + (c.output ? c.output : "closed");
    EXPECT_EQ(run.exitCode, 1) << shown;
    EXPECT_EQ(run.err, c.err) << shown;
  }
}

// The run's own endings stay as they are when standard output is lost: success prints nothing,
// and a run-time error report that cannot be written still ends the run with its number.
TEST(InfoOptionsRun, RunsKeepTheirEndingsWithStandardOutputLost) {
  Installation veskar;
  TempDir area;
  WriteFile(area / "FILE_ID.DIZ", "d");
  RunOptions options;
  options.beforeExec = OutputTo("/dev/full");
  veskar.SetTemplate("+");
  RunResult run = veskar.Run({area.path()}, options);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  veskar.SetTemplate("");
  run = veskar.Run({area.path()}, options);
  EXPECT_EQ(run.exitCode, 100);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadFile(area / "FILE_ID.DIZ"), "d+");
}

TEST(InfoOptionsRun, VersionPrintsTheProjectVersion) {
  Installation veskar;
  const RunResult run = veskar.Run({"--version"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "veskar " + std::string(kVersion) + "\n");
  EXPECT_EQ(run.err, "");
}

TEST(InfoOptionsRun, HelpNeedsNoTemplateAndOpensNoArea) {
  Installation veskar;  // no VESKAR.CTL beside it
  TempDir cwd;
  RunOptions options;
  options.cwd = cwd.path();
  const RunResult run = veskar.Run({"--help"}, options);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(DirectoryOrder(cwd.path()).empty());
}

// Before DIRECTORY every argument beginning with '-' is an option: a directory named like one is
// given after "--", or as "./--help". With more after it, the option is still the question.
TEST(InfoOptionsRun, OptionFollowedByMoreIsADirectoryName) {
  Installation veskar;
  veskar.SetTemplate("Added &D\r\n");
  TempDir cwd;
  for (const char* name : {"--help", "-h", "--version"}) {
    MakeDir(cwd / name);
    MakeArea(cwd / name, {Description()});
  }
  RunOptions options;
  options.cwd = cwd.path();
  for (const char* name : {"--help", "-h", "--version"}) {
    const RunResult asked = veskar.Run({name, "-", "extra"}, options);
    EXPECT_EQ(asked.exitCode, 0) << name;
    EXPECT_NE(asked.out, "") << name;
    EXPECT_EQ(ReadFile(cwd / name + "/FILE_ID.DIZ"), "desc\r\n") << name;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--", name, "-", "extra"},
          std::vector<std::string>{std::string("./") + name, "-"}}) {
      const RunResult run = veskar.Run(args, options);
      EXPECT_EQ(run.exitCode, 0) << args[0] << " " << name;
      EXPECT_EQ(run.out, "") << name;
      EXPECT_EQ(run.err, "") << name;
    }
    EXPECT_EQ(ReadFile(cwd / name + "/FILE_ID.DIZ"), "desc\r\nAdded 99-08-15\r\nAdded 99-08-15\r\n")
        << name;
  }
}

TEST(InfoOptionsRun, OtherCommandLinesKeepTheirEndings) {
  Installation veskar;
  veskar.SetTemplate("&D");
  TempDir cwd;
  RunOptions options;
  options.cwd = cwd.path();
  // No argument, an empty one, and a spelling this host does not take that is no option:
  // silent stop with 1.
  std::vector<std::vector<std::string>> stopped{{}, {""}};
  bool hostTakesSlashQuery = false;
  for (std::string_view s : NativeHost().conventions().helpOptions) {
    hostTakesSlashQuery |= s == "/?";
  }
  if (!hostTakesSlashQuery) stopped.push_back({"/?"});
  for (const auto& args : stopped) {
    const RunResult run = veskar.Run(args, options);
    EXPECT_EQ(run.exitCode, 1) << (args.empty() ? "(none)" : args[0]);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
  }
  // Spellings of no option the host takes are refused, naming them.
  for (const std::string option : {"--HELP", "-q"}) {
    const RunResult run = veskar.Run({option}, options);
    EXPECT_EQ(run.exitCode, 1) << option;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "veskar: unknown option: " + option + " (see veskar --help)\n");
  }
  EXPECT_TRUE(DirectoryOrder(cwd.path()).empty());
}

}  // namespace
}  // namespace veskar::test
