/*
 * Answers the questions about the program itself as finished strings; the caller writes them.
 * InfoRequestFrom recognises a lone question among the arguments. UsageText gathers its lines
 * without line ends, has the sentence on template codes built from the table and wrapped, and adds
 * the caller's line end to every line in one last pass.
 */
#include "run/info_options.h"

#include "run/shown_path.h"
#include "run/version.h"
#include "update/template_codes.h"
#include "update/template_expander.h"
#include "update/template_file.h"

namespace veskar {

namespace {

constexpr std::string_view kVersionOption = "--version";

// The usage's lines hold at most this many characters.
constexpr std::size_t kUsageWidth = 78;

// "Template codes: &D description file date, ..., &F number of files; & and any other byte are
// dropped.", read from the table of codes. Neighbours of one kind name it once.
std::string TemplateCodesSentence() {
  // A kind is written once, after the last of the neighbours that share it. With letters A and B,
  // subjects x and y and the common kind k, the loop gives "&A x and &B y k"; a third neighbour
  // would be joined by another " and ".
  std::string sentence = "Template codes: ";
  for (std::size_t i = 0; i < kTemplateCodes.size(); ++i) {
    const TemplateCode& code = kTemplateCodes[i];
    sentence += kCodeCharacter;
    sentence += code.letter;
    sentence += ' ';
    sentence += code.subject;
    const bool last = i + 1 == kTemplateCodes.size();
    // `!last` comes first because it keeps the index i + 1 inside the table. A code with an empty
    // kind never joins its neighbour, so a comma follows it.
    if (!last && !code.kind.empty() && kTemplateCodes[i + 1].kind == code.kind) {
      sentence += " and ";
      continue;
    }
    if (!code.kind.empty()) {
      sentence += ' ';
      sentence += code.kind;
    }
    if (!last) sentence += ", ";
  }
  sentence += "; ";
  sentence += kCodeCharacter;
  sentence += " and any other byte are dropped.";
  return sentence;
}

// `text` broken at its blanks into lines of at most `width` characters (a longer word alone).
std::vector<std::string> WrappedLines(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  std::string line;
  // Each pass takes one word and steps over the blank behind it; the last word sets `start` past
  // the size, which ends the loop. An empty text yields no lines.
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(start, end - start);
    // The 1 is the blank that would join the word to the line. With width 5, "ab cd ef" gives "ab
    // cd" (2 + 1 + 2 = 5 still fits) and then "ef". The test for an empty line keeps a word longer
    // than `width` from pushing an empty line ahead of itself.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
    start = end + 1;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

InfoRequest InfoRequestFrom(const std::vector<std::string>& args,
                            const std::vector<std::string_view>& helpOptions) {
  // With any other number of arguments the answer is kNone, even when a help spelling is among
  // them.
  if (args.size() != 1) return InfoRequest::kNone;
  if (args[0] == kVersionOption) return InfoRequest::kVersion;
  for (std::string_view option : helpOptions) {
    if (args[0] == option) return InfoRequest::kHelp;
  }
  return InfoRequest::kNone;
}

std::string UsageText(const std::vector<std::string_view>& helpOptions, std::string_view programDir,
                      const std::optional<std::string>& templateFile, std::string_view lineEnd,
                      std::string_view reference) {
  std::string options;
  // The separator follows each help spelling, so "--version" can close the list without one left
  // over: "--help" alone gives "--help | --version".
  for (std::string_view option : helpOptions) {
    options += option;
    options += " | ";
  }
  options += kVersionOption;

  std::string templateLine = "Template: ";
  if (templateFile) {
    templateLine += ShownPath(*templateFile);
  } else {
    templateLine += "none; a run looks for ";
    // The two parts are joined with nothing between them, so a `programDir` that is not empty must
    // bring its own closing separator. An empty one leaves the bare file name, which is why the
    // next line says where it is looked for.
    templateLine += ShownPath(std::string(programDir) + std::string(kTemplateFileName));
    if (programDir.empty()) templateLine += " in the current directory";
  }

  std::vector<std::string> lines = {
      "Usage: veskar [OPTION]... DIRECTORY [SEPARATOR]",
      "       veskar " + options,
      "",
      "Appends the template VESKAR.CTL, its codes filled in, to the FILE_ID.DIZ of",
      "DIRECTORY, then puts the description file's date and time back.",
      "",
      "  DIRECTORY  the file area (after -- when its name begins with -)",
      "  SEPARATOR  its first character goes between year, month and day",
      "             (- gives 99-08-15; none gives 990815)",
      "",
      "Options, before DIRECTORY:",
      "  -r, --recursive  DIRECTORY and every directory below it are areas, each",
      "                   given its text as its own run would; a failing area is",
      "                   named on standard error and stops no other",
      "  --once           no text for an area whose FILE_ID.DIZ already ends with it",
      "  --replace        a text this template made at the end of FILE_ID.DIZ gives",
      "                   way to this run's; otherwise the text is appended",
      "  --remove         cut such a text off the end, add nothing",
      "  --newline        the text starts on a line of its own (and before a ^Z)",
      "  --template FILE  read FILE as the template instead of VESKAR.CTL",
      "  --check          judge the template, show its text for a sample area,",
      "                   write nothing (exit code 0 when nothing is wrong, else 1)",
      "  --exclude PATTERN       with -r: leave out the directories PATTERN names",
      "  --exclude-from FILE     with -r: the patterns of FILE, one a line",
      "  -v, --verbose    a line for each area given its text, then the counts",
      "  --dry-run        write nothing: show each description and the text it gets",
      "  --               the end of the options",
      "",
  };
  const std::vector<std::string> codes = WrappedLines(TemplateCodesSentence(), kUsageWidth);
  lines.insert(lines.end(), codes.begin(), codes.end());
  lines.insert(lines.end(),
               {
                   "",
                   templateLine,
                   "Exit code: 0 done, 1 stopped (no directory, FILE_ID.DIZ or template),",
                   "255 interrupted, any other the error number (over a collection, that of",
                   "the first area that failed).",
                   "See " + std::string(reference) + ".",
               });
  std::string text;
  // Empty lines and the last line get `lineEnd` too, so the text ends complete and a new line can
  // follow it directly.
  for (const std::string& line : lines) {
    text += line;
    text += lineEnd;
  }
  return text;
}

// Ends in a plain '\n', not in a line end chosen by the caller as the usage and the version do.
std::string InfoWriteErrorText(DosError error) {
  return "veskar: write error: " + std::string(ErrorWords(error)) + " (" + std::to_string(error) +
         ")\n";
}

std::string VersionText(std::string_view lineEnd) {
  std::string text = "veskar ";
  text += kVersion;
  text += lineEnd;
  return text;
}

}  // namespace veskar
