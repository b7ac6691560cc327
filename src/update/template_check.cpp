/*
 * Walks a template once, byte by byte, and collects notes on what its expansion could do
 * unexpectedly. Codes and plain characters both pass through one output step, which keeps the
 * narrowest and widest byte totals and the widest column of the current line; the limits are
 * tested against these. Notes are held by byte offset, since some are known only at a line's end
 * or at the template's end. Once the walk and its closing step are done, the notes are sorted and
 * turned into lines and columns. The remaining functions print the findings, derive an exit code
 * and build sample facts.
 */
#include "update/template_check.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <optional>

#include "survey/date_text.h"
#include "update/code_forms.h"
#include "update/own_line.h"
#include "update/template_codes.h"
#include "update/template_expander.h"
#include "update/utf8_text.h"

namespace veskar {

namespace {

constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";
constexpr std::size_t kTabStop = 8;

// The parts joined, in one piece (no chain of temporaries).
std::string Join(std::initializer_list<std::string_view> parts) {
  // The parts may be views of temporaries such as std::to_string results: those live until the
  // calling expression ends, and the returned string owns its bytes.
  std::string text;
  for (std::string_view part : parts) text += part;
  return text;
}

// Line and column of each byte offset of the template.
class Positions {
 public:
  explicit Positions(std::string_view bytes) : bytes_(bytes) {
    lineStarts_.push_back(bytes.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\n') lineStarts_.push_back(i + 1);
    }
  }

  TemplateFinding At(std::size_t offset) const {
    std::size_t line = lineStarts_.size();
    while (line > 1 && lineStarts_[line - 1] > offset) --line;
    std::size_t column = 1;
    for (std::size_t i = lineStarts_[line - 1]; i < offset; ++column) {
      // The floor of 1 keeps the loop moving over a byte that begins no UTF-8 character.
      i += std::max<std::size_t>(1, Utf8CharacterLength(bytes_.substr(i)));
    }
    TemplateFinding place;
    place.line = line;
    place.column = column;
    return place;
  }

  std::string Text(std::size_t offset) const {
    const TemplateFinding place = At(offset);
    return Join({std::to_string(place.line), ":", std::to_string(place.column)});
  }

 private:
  std::string_view bytes_;
  std::vector<std::size_t> lineStarts_;
};

// Holds an offset rather than a line and column, so that notes made out of order can be sorted
// first.
struct Note {
  std::size_t offset;
  bool error;
  std::string message;
};

// ASCII only: a byte of a multi-byte character is no word byte, so a code after an accented letter
// is not taken as inside a word.
bool IsWordByte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string CodeList() {
  std::string list;
  for (const TemplateCode& code : kTemplateCodes) {
    list += list.empty() ? "&" : " &";
    list += code.letter;
  }
  return list;
}

std::string Hex(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

// "&" followed by `after` (at least one byte), whose first byte is no code letter.
std::string NoCodeMessage(std::string_view after) {
  // Unsigned, so that bytes from 0x80 up do not turn negative in the range tests below.
  const auto byte = static_cast<unsigned char>(after[0]);
  const std::string codes = Join({"(the codes are ", CodeList(), ")"});
  const std::string_view dropped = ": the run drops both bytes ";
  if (byte == '&') return Join({"&& is no code", dropped, codes, "; a plain & cannot be written"});
  if (byte == ' ') return Join({"& followed by a space is no code", dropped, codes});
  if (byte == '\t') return Join({"& followed by a tab is no code", dropped, codes});
  if (byte == '\r') {
    return Join({"& followed by a CR is no code", dropped, codes, ", the CR of a line end too"});
  }
  if (byte == '\n') return Join({"& followed by an LF is no code", dropped, codes, ", a line end"});
  if (byte > 0x20 && byte < 0x7f)
    return Join({"&", after.substr(0, 1), " is no code", dropped, codes});
  // Only control bytes, 0x7F and bytes from 0x80 up get this far. A two-byte character C3 A9 after
  // the & loses its C3, and the A9 left behind is invalid alone.
  const std::size_t length = Utf8CharacterLength(after);
  if (length > 1) {
    return Join({"& followed by ", after.substr(0, length),
                 " is no code: the run drops the & and that character's first byte, which "
                 "leaves invalid UTF-8 ",
                 codes});
  }
  return Join({"& followed by the byte ", Hex(byte), " is no code", dropped, codes});
}

std::string CodeMeaning(const TemplateCode& code) {
  if (code.kind.empty()) return std::string(code.subject);
  return Join({code.subject, " ", code.kind});
}

// The columns one character of the template takes on a line that is `column` wide so far.
std::size_t CharacterColumns(std::string_view character, std::size_t offset, std::size_t column) {
  const auto byte = static_cast<unsigned char>(character[0]);
  if (offset == 0 && character == kByteOrderMark) return 0;
  // A tab fills up to the next stop: at column 10 it takes 8 - 2 = 6, at column 8 a full 8.
  if (byte == '\t') return kTabStop - column % kTabStop;
  if (byte < 0x20 || byte == 0x7f) return 0;
  return 1;
}

// Good for one Run only, as the totals and notes build up in the members and are not reset. It
// keeps a view, so the template bytes must outlive it.
class Checker {
 public:
  explicit Checker(std::string_view bytes) : bytes_(bytes), positions_(bytes) {}

  std::vector<TemplateFinding> Run() {
    if (bytes_.empty()) {
      Add(0, true, "the template is empty: the run stops with error 100 (a read past the end)");
      return Findings();
    }
    if (bytes_.starts_with(kByteOrderMark)) {
      Add(0, false, "a byte-order mark: the run copies its three bytes into every description");
    }
    // Code and Character each return the offset of the next unread byte, which is past the one
    // given, so the loop ends.
    std::size_t i = 0;
    while (i < bytes_.size()) {
      if (bytes_[i] == kCodeCharacter) {
        i = Code(i);
      } else {
        i = Character(i);
      }
    }
    Finish();
    return Findings();
  }

 private:
  std::size_t Code(std::size_t at) {
    if (at + 1 == bytes_.size()) {
      Add(at, true,
          "a final & with nothing after it: the run stops with error 100 (a read past "
          "the end)");
      return at + 1;
    }
    const TemplateCode* code = FindTemplateCode(bytes_[at + 1]);
    // A dropped code puts nothing in the output, so a waiting CR is left waiting: in CR, "&x", LF
    // the two line-end bytes meet in the text and count as CR LF.
    if (code == nullptr) {
      Add(at, false, NoCodeMessage(bytes_.substr(at + 1)));
      wordBefore_ = false;
      return at + 2;
    }
    if (wordBefore_) {
      // The word, or as much of it as shows which.
      constexpr std::size_t kShown = 12;
      // Looks at most 12 bytes to each side of the code: "R&D budget" shows "R&D".
      std::size_t begin = at, end = at + 2;
      while (begin > 0 && at - begin < kShown && IsWordByte(bytes_[begin - 1])) --begin;
      while (end < bytes_.size() && end - at < 2 + kShown && IsWordByte(bytes_[end])) ++end;
      Add(at, false,
          Join({bytes_.substr(at, 2), " inside the word ", bytes_.substr(begin, end - begin),
                " is the code for the ", CodeMeaning(*code), ": the run writes that there"}));
    }
    wordBefore_ = false;
    // A date's separator can be a character of up to four bytes: the cut falls inside one when
    // it comes 3 to 12 bytes into the date (after two or three digits of year, or two more
    // digits and the first separator).
    if (FormOf(*code) != CodeForm::kCount && !separatorSplit_ && low_ + 3 <= kMaxExpandedLength &&
        high_ + 12 >= kMaxExpandedLength) {
      // Treats any length from low_ to high_ as a possible start of the date, and asks whether
      // that range meets 243 to 252, which are 255 less 12 and less 3. The first such date is
      // kept.
      separatorSplit_ = at;
    }
    // The code's text will stand between a waiting CR and whatever follows, so that CR can no
    // longer pair with an LF.
    LoneCr();
    const FormWidth width = WidthOf(FormOf(*code));
    Output(at, width.narrowestBytes, width.widestBytes, width.widestColumns, kCodeCharacter);
    return at + 2;
  }

  std::size_t Character(std::size_t at) {
    const std::size_t length = std::max<std::size_t>(1, Utf8CharacterLength(bytes_.substr(at)));
    const std::string_view character = bytes_.substr(at, length);
    const char byte = character[0];
    if (byte == kEndOfFileMark) {
      Add(at, false, "an end-of-file mark (^Z): DOS readers show nothing after it");
    }
    if (byte == '\n') {
      if (crAt_) {
        ++crLfEnds_;
        crAt_.reset();
      } else {
        lfEnds_.push_back(at);
      }
    } else {
      // Settles the older CR before noting a new one: in CR CR LF the first is reported and the
      // second pairs with the LF.
      LoneCr();
      if (byte == '\r') crAt_ = at;
    }
    // The cut falls inside a character of several bytes when some but not all of them fit.
    if (length > 1 && !characterSplit_ && low_ < kMaxExpandedLength &&
        high_ + length > kMaxExpandedLength) {
      // With 250 to 254 bytes so far, a three-byte character can end at 257 and be cut; with
      // exactly 252 it ends at 255 and stays whole.
      characterSplit_ = at;
    }
    // Must come before EndLine, which resets the column count, and after the split test, which
    // needs the totals without this character.
    Output(at, length, length, CharacterColumns(character, at, column_), byte);
    if (byte == '\n') EndLine();
    wordBefore_ = length == 1 && IsWordByte(static_cast<unsigned char>(byte));
    return at + length;
  }

  // A piece of text of `low` to `high` bytes and at most `columns` wide; `last` its last byte
  // (for a code, the code character: neither CR nor LF).
  void Output(std::size_t at, std::size_t low, std::size_t high, std::size_t columns, char last) {
    // Tested before the totals grow, so the place is that of the piece that crosses the limit;
    // exactly 255 bytes is no cut. From 240 to 250 bytes, a piece of 6 to 15 reaches 246 to 265:
    // cut at its widest, whole at its narrowest.
    if (!widestCut_ && high_ + high > kMaxExpandedLength) widestCut_ = at;
    if (!narrowestCut_ && low_ + low > kMaxExpandedLength) narrowestCut_ = at;
    low_ += low;
    high_ += high;
    // Marks the first piece to pass 45 columns: from 40, one of 9 columns reaches 49 and is
    // marked, one of 5 is not.
    if (!widePlace_ && column_ + columns > kDescriptionColumns) widePlace_ = at;
    column_ += columns;
    lastByte_ = last;
    anyText_ = true;
  }

  void LoneCr() {
    if (!crAt_) return;
    Add(*crAt_, false, "a CR without an LF: it moves no line on");
    crAt_.reset();
  }

  // Waits for the line's end because the message gives the full widest width, while the place is
  // where the limit was first passed.
  void EndLine() {
    if (widePlace_) {
      Add(*widePlace_, false,
          Join({"this line can be ", std::to_string(column_),
                " columns wide once expanded, more than the ", std::to_string(kDescriptionColumns),
                " of a description line; it passes ", std::to_string(kDescriptionColumns),
                " here"}));
    }
    widePlace_.reset();
    column_ = 0;
  }

  void Finish() {
    LoneCr();
    // A last line without an LF has not been closed by Character, so its width is checked here.
    if (lastByte_ != '\n') EndLine();
    const bool stops =
        std::any_of(notes_.begin(), notes_.end(), [](const Note& n) { return n.error; });
    if (!anyText_) {
      // Says nothing when an error is already noted: a run that stops does not get as far as
      // adding an empty text.
      if (!stops) Add(0, false, "the template gives no text: the run adds nothing");
    } else if (lastByte_ != '\n') {
      // The offset is one past the last byte, so the finding stands just after the last character.
      Add(bytes_.size(), false,
          "no line end at the end: the next text added is glued to this template's last line");
    }
    // When no line ends in CR LF, one finding with the count stands for all; in a mixed template
    // each lone LF gets its own.
    if (!lfEnds_.empty() && crLfEnds_ == 0) {
      Add(lfEnds_[0], false,
          Join({"the lines end in LF alone (", std::to_string(lfEnds_.size()),
                "): a description's lines end in CR LF"}));
    } else {
      for (std::size_t at : lfEnds_) {
        Add(at, false, "this line ends in LF alone, the others in CR LF");
      }
    }
    if (widestCut_) {
      const std::string limit = std::to_string(kMaxExpandedLength);
      const std::string bytes = low_ == high_
                                    ? std::to_string(low_)
                                    : Join({std::to_string(low_), " to ", std::to_string(high_)});
      std::string message;
      // The widest total is never below the narrowest, so a cut at the narrowest implies one at
      // the widest. The totals keep growing past 255, so the message shows the full length.
      if (!narrowestCut_) {
        message = Join({"the text can be longer than ", limit, " bytes once expanded (", bytes,
                        "): the run cuts it here at its widest; at its narrowest it is whole"});
      } else {
        message = Join({"the text is longer than ", limit, " bytes once expanded (", bytes,
                        "): the run cuts it here"});
        // A second place is named only when the two cuts fall in different pieces.
        if (narrowestCut_ != widestCut_) {
          message +=
              Join({" at its widest, at ", positions_.Text(*narrowestCut_), " at its narrowest"});
        }
      }
      if (characterSplit_) {
        message += Join({"; the cut can fall inside the UTF-8 character at ",
                         positions_.Text(*characterSplit_), ", leaving invalid UTF-8"});
      } else if (separatorSplit_) {
        message +=
            Join({"; the cut can fall inside the date at ", positions_.Text(*separatorSplit_),
                  ", in its separator when that is a character of more than one byte"});
      }
      Add(*widestCut_, false, message);
    }
  }

  void Add(std::size_t offset, bool error, std::string message) {
    notes_.push_back({offset, error, std::move(message)});
  }

  std::vector<TemplateFinding> Findings() const {
    std::vector<Note> notes = notes_;
    // The sort must be stable: notes at one offset keep the order they were added in, so a code
    // inside a word is reported before the wide line it causes.
    std::stable_sort(notes.begin(), notes.end(),
                     [](const Note& a, const Note& b) { return a.offset < b.offset; });
    std::vector<TemplateFinding> findings;
    for (const Note& note : notes) {
      TemplateFinding finding = positions_.At(note.offset);
      finding.error = note.error;
      finding.message = note.message;
      findings.push_back(std::move(finding));
    }
    return findings;
  }

  std::string_view bytes_;
  Positions positions_;
  std::vector<Note> notes_;
  bool wordBefore_ = false;  // the byte before is a plain letter or digit
  // The text so far: its narrowest and widest bytes.
  std::size_t low_ = 0, high_ = 0;
  bool anyText_ = false;
  char lastByte_ = 0;
  // Each holds the first place where its condition came true, and stays empty if it never did.
  std::optional<std::size_t> widestCut_, narrowestCut_, characterSplit_, separatorSplit_;
  // The output line so far: its widest columns and where it passes 45.
  std::size_t column_ = 0;
  std::optional<std::size_t> widePlace_;
  // Line ends: a CR not yet followed, the CR LF count, the LFs alone.
  std::optional<std::size_t> crAt_;
  std::size_t crLfEnds_ = 0;
  std::vector<std::size_t> lfEnds_;
};

}  // namespace

// The findings own their messages, so the template bytes are needed only during the call.
std::vector<TemplateFinding> CheckTemplate(std::string_view templateBytes) {
  return Checker(templateBytes).Run();
}

std::string FindingLines(std::string_view fileName, const std::vector<TemplateFinding>& findings,
                         std::string_view lineEnd) {
  // Stays empty when there are no findings; no heading or total is added.
  std::string lines;
  for (const TemplateFinding& finding : findings) {
    lines += Join({fileName, ":", std::to_string(finding.line), ":", std::to_string(finding.column),
                   finding.error ? ": error: " : ": warning: ", finding.message, lineEnd});
  }
  return lines;
}

int CheckExitCode(const std::vector<TemplateFinding>& findings) {
  return findings.empty() ? 0 : 1;
}

SurveyResult SampleFacts(std::string_view separator) {
  const auto day = [](int year, int month, int date) {
    DateParts parts;
    parts.year = static_cast<std::uint16_t>(year);
    parts.month = static_cast<std::uint16_t>(month);
    parts.day = static_cast<std::uint16_t>(date);
    return PackStamp(parts);
  };
  SurveyResult facts;
  facts.descStamp = day(2025, 8, 15);
  // Made from the stamp just set, so that the description's stamp and its text agree.
  facts.descDate = FormatDateText(facts.descStamp, separator);
  facts.infoDate = FormatDateText(day(2025, 8, 14), separator);
  facts.oldestDate = FormatDateText(day(1998, 1, 3), separator);
  facts.newestDate = FormatDateText(day(2025, 8, 15), separator);
  facts.fileCount = 12;
  return facts;
}

}  // namespace veskar
