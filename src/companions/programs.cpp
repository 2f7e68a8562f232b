// The command tables of ptmcfg and ptmres, with the help text of every command.
#include "companions/programs.h"

#include <array>
#include <cstddef>
#include <iterator>
#include <string_view>

#include "companions/driver_commands.h"
#include "companions/language_commands.h"
#include "companions/library_commands.h"
#include "companions/settings_commands.h"
#include "companions/text_commands.h"
#include "model/defaults_items.h"
#include "model/driver_kinds.h"

namespace ptm {
namespace {

// A text of the help made at compile time from the tables, so that it names what they hold.
struct TableText {
  // The braces fill the array with zeros, and the add functions write only from the front. The
  // first zero behind the text is therefore its terminator, and nothing has to append one. That
  // leaves room for 63 characters of text.
  std::array<char, 64> chars{};
  // Both the length so far and the index the next character goes to. It never goes down, so parts
  // can only be added behind one another, in the order of the calls.
  std::size_t size = 0;

  // Appends `part`; returns the text.
  constexpr TableText& add(std::string_view part) {
    for (char c : part) {
      // The checked access matters at compile time: a 65th character would make at() throw, which
      // a constant expression may not do, so an overlong text stops the build. A text of exactly
      // 64 characters still gets through here, with no zero left behind it; the static_assert
      // below catches that case.
      chars.at(size++) = c;
    }
    return *this;
  }
  // Appends `number` in decimal; returns the text.
  constexpr TableText& add(unsigned number) {
    // Ten places are enough for the largest 32-bit value, 4294967295. The digits are collected
    // here first because the division yields them from the last to the first.
    char digits[10] = {};
    std::size_t count = 0;
    // The test comes after the body so that 0 still gives one digit, "0", rather than nothing. For
    // 42 the first pass stores '2' and leaves 4, the second stores '4' and leaves 0, and count
    // ends at 2.
    do {
      digits[count++] = static_cast<char>('0' + number % 10);
      number /= 10;
    } while (number != 0);
    // Copies the digits backwards to put them in reading order: for 42, digits[1] is '4' and goes
    // first, then digits[0], '2'. count is lowered before it is used as an index, since it stands
    // one past the last digit stored.
    while (count > 0) {
      chars.at(size++) = digits[--count];
    }
    return *this;
  }
  // Appends the kinds of driver by their names on the command line: "svga|printer".
  constexpr TableText& add_kinds() {
    for (std::size_t k = 0; k < driver_kind_count; ++k) {
      // The separator goes in ahead of every name but the first, so none trails at the end. Both
      // branches are character pointers, which select the string_view overload of add. The names
      // come in the order of driver_kinds, so a kind added to that table shows up in both synopses
      // below without a change here, as long as they still fit.
      add(k == 0 ? "" : "|").add(driver_kinds[k].argument);
    }
    return *this;
  }
  // Returns the text, zero-terminated (the static_asserts below see that it has room for it).
  constexpr const char* text() const { return chars.data(); }
};

// Each add returns a reference to the temporary TableText{}, and the finished text is copied into
// the variable before that temporary ends. The variable has to stay at namespace scope: only an
// object with static storage has an address that the constexpr command table can hold, and text()
// hands out a pointer into it. The cast selects the decimal overload. A two-digit count makes the
// text 43 characters long, well within the room.
constexpr TableText show_summary = TableText{}
                                       .add("the ")
                                       .add(static_cast<unsigned>(defaults_item_count))
                                       .add(" settings, NAME=VALUE in screen order");
// Built from the kinds so that the usage names just what the table of kinds holds. With the kinds
// svga and printer it reads "svga|printer [--json]", 21 characters.
constexpr TableText drivers_synopsis = TableText{}.add_kinds().add(" [--json]");
// The same list of kinds between the options and the name: "[-n] [--json] svga|printer [--] NAME",
// 36 characters. This is the longer of the two synopses, so further kinds would use up the room
// here first.
constexpr TableText install_synopsis =
    TableText{}.add("[-n] [--json] ").add_kinds().add(" [--] NAME");
// The comparison is strict because the last element has to stay zero: with size equal to 64 the
// array would be full and text() would point to characters without an end. Another text built this
// way needs its own line here, since add alone does not refuse that length.
static_assert(show_summary.size < show_summary.chars.size() &&
              drivers_synopsis.size < drivers_synopsis.chars.size() &&
              install_synopsis.size < install_synopsis.chars.size());

// The order of the rows is the order find_command searches, and of two rows with the same name
// only the first would be found. Designated initialisers have to follow the order of the members
// in CommandSpec. A member left out takes its default, or a null pointer or 0 where it has none.
// Options are kept apart from arguments, so min_args and max_args count only the latter: set needs
// at least one pair and has no upper limit, install needs exactly the kind and NAME. drivers and
// install can share check_kind because the kind comes first in both.
constexpr CommandSpec ptmcfg_commands[] = {
    {.name = "show",
     .synopsis = "[--json]",
     .summary = show_summary.text(),
     .help = "Shows the settings of PTM.EXE one a line as NAME=VALUE, in the order of the\n"
             "RUN TIME DEFAULTS screen. VALUE is what the screen shows with the built-in\n"
             "texts: words and names without their padding, numbers in decimal, typed texts\n"
             "exactly as stored; a stored value the screen shows no word for is #N, its raw\n"
             "number. Every line given back to set leaves the setting as it is. A read-only\n"
             "PTM.EXE, or one an installer holds, is read all the same, with a warning.\n"
             "With --json: the whole state as one object: \"settings\", NAME to VALUE typed\n"
             "(numbers as numbers; an unknown stored value as its raw number, its NAME in\n"
             "\"unknown\"), \"drivers\", each kind's screen as drivers lists it, and\n"
             "\"journal\" (see ptmcfg(1)).\n"
             "Beside PTMINSTL.JNL, the journal of an edit a crash cut off, nothing is rolled\n"
             "back or deleted: the settings are shown as the rollback would leave them, one\n"
             "line says so, and the JSON has a member \"journal\" naming it (as have the\n"
             "JSON objects of get, drivers, set -n and install -n).\n",
     .options = "--json",
     .min_args = 0,
     .max_args = 0,
     .run = run_show},
    {.name = "get",
     .synopsis = "[--json] NAME",
     .summary = "one setting's value",
     .help = "Shows the value of the setting NAME (in any case) alone, as show does (beside a\n"
             "journal too). With --json: one object {\"name\": NAME, \"value\": VALUE,\n"
             "\"unknown\": true|false}, VALUE typed as show --json types it.\n",
     .options = "--json",
     .min_args = 1,
     .max_args = 1,
     .run = run_get,
     .check = check_get},
    {.name = "set",
     .synopsis = "[-n] [--json] NAME=VALUE...",
     .summary = "changes settings as the screen would",
     .help = "Changes the settings named (NAME in any case), and nothing else, then writes\n"
             "the block of PTM.EXE once; when no byte changes, PTM.EXE is not even opened\n"
             "for writing. A word (YES, LPT2, PULL DOWN ...; any case) is what pressing Enter\n"
             "on the item until it shows that word leaves; a typed value is what clearing\n"
             "the field, typing it and pressing Enter leaves (upper-cased, a closing\n"
             "backslash for the two paths). A value equal to what show prints for the\n"
             "setting leaves it as it is. A value the screen would not reach, cut, drop or\n"
             "refuse is an error, and then nothing is written; but a word of a setting whose\n"
             "stored value the screen shows no word for (#N), which Enter does not change,\n"
             "is kept undone with a warning, and the other pairs go on.\n"
             "With -n: prints the change of each setting named, one a line, and writes\n"
             "nothing. With --json: one object {\"changed\": true|false, \"changes\":\n"
             "[{\"name\": NAME, \"old\": OLD, \"new\": NEW}, ...], \"kept\": [{\"name\": NAME,\n"
             "\"value\": N, \"wanted\": WORD}, ...], \"unknown\": [NAME, ...]}, values typed as\n"
             "show --json types them; for -n what would change.\n"
             "Without -n, a journal a crash left is rolled back first; one that is left where\n"
             "it is (see ptmcfg(1), AFTER A CRASH) keeps it from writing.\n",
     .options = "-n --json",
     .min_args = 1,
     .max_args = -1,
     .run = run_set,
     .check = check_set,
     .printing_options = "-n --json"},
    {.name = "drivers",
     .synopsis = drivers_synopsis.text(),
     .summary = "the drivers on offer and the installed one",
     .help = "Lists the drivers of a kind as the driver screen does, \"None\" first, the\n"
             "installed one marked with \"* \". With --json: {\"drivers\": [names],\n"
             "\"installed\": its index}. Read-only libraries are read all the same, with a\n"
             "warning that the installer would offer no driver screen. PTM.RES is read under\n"
             "its shared lock, waited for as -w says while an installation holds it, and\n"
             "beside a journal as the rollback would leave it.\n",
     .options = "--json",
     .min_args = 1,
     .max_args = 1,
     .run = run_drivers,
     .check = check_kind},
    {.name = "install",
     .synopsis = install_synopsis.text(),
     .summary = "installs a driver as the screen does",
     .help = "Installs the driver NAME of the kind into PTM.RES in place of the installed one,\n"
             "byte for byte as marking it on the driver screen and pressing F10 does; a\n"
             "driver installed already, byte for byte, is left where it is and nothing is\n"
             "written (the screen would install it again). NAME is matched as the installer\n"
             "matches driver names (the letters a-z as A-Z, every other character exactly),\n"
             "the first match in the order drivers lists; none (in any case) is \"None\",\n"
             "which removes the installed driver. A NAME that begins with - goes behind --.\n"
             "Nothing is printed on success; a failed installation prints the installer's\n"
             "message (Write error, ...).\n"
             "With -n: prints \"KIND: OLD -> NEW\" when it would change something, and writes\n"
             "nothing. With --json: one object {\"changed\": true|false, \"kind\": KIND,\n"
             "\"old\": OLD, \"new\": NEW, \"reason\": WHY}, the names as drivers lists them;\n"
             "WHY says why it changes where OLD equals NEW, else it is null.\n",
     .options = "-n --json",
     .min_args = 2,
     .max_args = 2,
     .run = run_install,
     .check = check_kind,
     .printing_options = "-n --json"},
    {.name = "language",
     .synopsis = "[--json] [--force] [LANG|none]",
     .summary = "the installation's language, or another one",
     .help = "Without LANG: shows which of the installed languages the PTMINSTL.RES beside\n"
             "PTM.EXE is (the one it equals byte for byte), \"built-in\" when there is none,\n"
             "or \"own texts\" when it equals none of them. With LANG: puts the installed\n"
             "PTMINSTL.RES of LANG in its place, written beside it and renamed over it, so a\n"
             "failure leaves the old one whole; none removes it, so the installer shows its\n"
             "built-in texts. A PTMINSTL.RES of own texts is neither replaced nor removed\n"
             "without --force, a read-only one never; PTM.EXE is held as for every edit\n"
             "meanwhile, and nothing else is changed. The installed languages are the files\n"
             "LANG/PTMINSTL.RES of ../share/ptminstl from the program's own directory.\n"
             "Nothing is printed on a change. With --json: {\"language\": LANGUAGE,\n"
             "\"installed\": [LANG, ...]}, or for a change {\"changed\": true|false, \"old\":\n"
             "OLD, \"new\": NEW}.\n",
     .options = "--json --force",
     .min_args = 0,
     .max_args = 1,
     .run = run_language,
     .check = check_language},
};

// input_arg and output_arg are indexes into the arguments, counted from 0 with options left out.
// In extract, FILE is 0, TYPE 1, ID 2 and OUT 3; in build-texts, TEXTFILE is 0 and OUT 1, whether
// or not -f is given. They have to move along when a synopsis changes its order. pot reads no file
// and so names no input. check has its own exit status line because its status 1 also stands for
// findings, not just for an unusable file. -f and --force are both listed, as has_option compares
// spellings and takes them for two options.
constexpr CommandSpec ptmres_commands[] = {
    {.name = "list",
     .synopsis = "FILE [--json]",
     .summary = "the entries of a library",
     .help = "Lists every entry of the library FILE (- for standard input) in walk order,\n"
             "tab-separated: index, offset of its header, type, id, length, and for a driver\n"
             "the catalog would list, its name. A type is written with \\xNN for every byte\n"
             "that is not printable ASCII, a blank or a backslash. When the walk breaks off,\n"
             "the entries read so far, then the reason. With --json: an array of objects.\n",
     .options = "--json",
     .min_args = 1,
     .max_args = 1,
     .run = run_list,
     .input_arg = 0},
    {.name = "check",
     .synopsis = "FILE [--json]",
     .summary = "what the installer would pass over in a library",
     .help = "Reports, one a line, everything in the library FILE (- for standard input)\n"
             "that the installer would pass over or trip on; lines with \"note:\" are\n"
             "information only. What is checked follows the name of FILE (PTM.RES,\n"
             "PTMDRV.RES, PTMPDR.RES, PTMINSTL.RES; any other name: all but what holds for\n"
             "PTM.RES alone). With --json: an array of objects, one a finding.\n",
     .options = "--json",
     .min_args = 1,
     .max_args = 1,
     .run = run_check,
     .exit_status = "Exit status: 0 nothing but notes found, 1 findings or a file that cannot be\n"
                    "used, 2 a usage error, 75 a file in use by another run (try again).\n",
     .input_arg = 0},
    {.name = "extract",
     .synopsis = "FILE TYPE ID OUT",
     .summary = "the data of one entry into a new file",
     .help = "Writes the data of the first entry TYPE/ID of the library FILE (- for standard\n"
             "input) into OUT, a new file (an existing one is never written), or to standard\n"
             "output for -. TYPE is written as list writes it, ID in decimal.\n",
     .options = "",
     .min_args = 4,
     .max_args = 4,
     .run = run_extract,
     .check = check_extract,
     .printing_options = "",
     .output_arg = 3,
     .input_arg = 0},
    {.name = "texts",
     .synopsis = "FILE",
     .summary = "the texts a PTMINSTL.RES puts in place",
     .help = "Shows the slots the PTMINSTL.RES FILE (- for standard input) replaces, in slot\n"
             "order, as the installer applies them, as lines SLOT<TAB>TEXT: CR, LF, TAB and\n"
             "backslash as \\r, \\n, \\t and \\\\, every other byte as its glyph.\n",
     .options = "",
     .min_args = 1,
     .max_args = 1,
     .run = run_texts,
     .input_arg = 0},
    {.name = "po",
     .synopsis = "FILE",
     .summary = "the texts a PTMINSTL.RES puts in place, as a PO file",
     .help = "Shows the PTMINSTL.RES FILE (- for standard input) as a PO file (UTF-8) of\n"
             "every slot something shows, as pot writes them: msgstr is the text the\n"
             "installer applies for the slot, empty where FILE replaces nothing.\n"
             "PO-Revision-Date is the time FILE was last changed.\n",
     .options = "",
     .min_args = 1,
     .max_args = 1,
     .run = run_po,
     .input_arg = 0},
    {.name = "pot",
     .synopsis = "",
     .summary = "the PO template of the built-in texts",
     .help = "Shows the PO template (UTF-8) of the installer's texts: one entry per slot\n"
             "something shows, its msgctxt the slot's key, its msgid the built-in text (every\n"
             "byte as its glyph, CR, LF and TAB as the escapes \\r, \\n and \\t), its comments\n"
             "where the text is shown, its room there and the form it must keep. Start a\n"
             "translation from it with msginit.\n",
     .options = "",
     .min_args = 0,
     .max_args = 0,
     .run = run_pot},
    {.name = "build-texts",
     .synopsis = "[-f] [--translit] TEXTFILE OUT",
     .summary = "a PTMINSTL.RES from a PO file or text file",
     .help =
         "Makes OUT, a new PTMINSTL.RES (an existing file only with -f; - is standard\n"
         "output), from TEXTFILE (- is standard input): a PO file, when its first line\n"
         "that is not blank or a comment begins with msgid or msgctxt, else UTF-8 lines\n"
         "SLOT<TAB>TEXT, # comments and blank lines left out. Of a PO file the translated\n"
         "entries count, fuzzy and untranslated ones are left out, obsolete ones ignored,\n"
         "each named by its key and line.\n"
         "In a text line \\r, \\n, \\t and \\\\ stand for those bytes, \\xNN for any byte, and\n"
         "every other character for its code page 437 byte (write the glyphs as\n"
         "themselves).\n"
         "Errors, with nothing written: a text of more than 41 characters, a character\n"
         "code page 437 lacks (named, with a near form where it has one), a format with\n"
         "a conversion other than one %s and %%, a tab anywhere or a line end on the\n"
         "screen (both shown as glyphs), a byte order mark in front of a PO file, no\n"
         "translated text at all.\n"
         "Warnings: a format that lost its %s, a %s in a text that is no format, a\n"
         "closing message without \\r\\n or with one inside, Aborted with one, a label or\n"
         "value word of another width than the built-in one, a text cut at column 80,\n"
         "blanks at either end that changed.\n"
         "With -f (--force): OUT may exist, and is replaced: the library is written\n"
         "beside it and renamed over it, so a failure leaves the old file whole. With\n"
         "--translit: a character code page 437 lacks becomes its near form where it has\n"
         "one (U+2019 as ', U+2026 as ..., else iconv's transliteration), each warned of.\n",
     .options = "-f --force --translit",
     .min_args = 2,
     .max_args = 2,
     .run = run_build_texts,
     .printing_options = "",
     .output_arg = 1,
     .input_arg = 0},
};

// Copies of the shared definitions in the header, so a change of wording there reaches both
// programs. wait_option belongs here because ptmcfg takes the locks its help line speaks of.
constexpr GlobalOption ptmcfg_options[] = {directory_option, wait_option, help_option,
                                           version_option};
// Without wait_option: -w is not among the options ptmres offers, and its commands are described
// without any waiting for a lock.
constexpr GlobalOption ptmres_options[] = {directory_option, help_option, version_option};

// What ptmcfg's completion offers beyond its commands and options.
constexpr CandidateList ptmcfg_candidates[] = {
    {.what = "settings", .takes_argument = false, .offer = offer_settings},
    {.what = "words", .takes_argument = true, .offer = offer_setting_words},
    {.what = "kinds", .takes_argument = false, .offer = offer_kinds},
    {.what = "languages", .takes_argument = false, .offer = offer_languages},
};

} // namespace

// The tables above are local to this file, and other code reaches them through this object and the
// one below. It holds pointers, not copies, which stay valid because the tables live as long as
// the program. The counts come from std::size, so a new row in a table is counted by itself; a
// number written by hand could hide a command from find_command or send it past the end.
const ProgramSpec ptmcfg_program = {
    .name = "ptmcfg",
    .summary = "Reads and changes the run-time defaults in PTM.EXE, lists the drivers on offer\n"
               "and installs them into PTM.RES, by the rules of the installer ptminstl, in the\n"
               "current directory (or DIR).",
    .commands = ptmcfg_commands,
    .command_count = std::size(ptmcfg_commands),
    .global_options = ptmcfg_options,
    .global_option_count = std::size(ptmcfg_options),
    .candidate_lists = ptmcfg_candidates,
    .candidate_list_count = std::size(ptmcfg_candidates)};

// Names no candidate lists, so the pointer stays nullptr and the count 0; code that walks the
// lists has to go by the count before it touches the pointer. In both summaries the line ends
// stand inside the text and the last line has none, unlike the help texts of the commands, which
// each end with one.
const ProgramSpec ptmres_program = {
    .name = "ptmres",
    .summary = "Shows what a resource library holds and what the installer makes of it, and\n"
               "turns translations (PO files or text files) into PTMINSTL.RES and back. It\n"
               "never changes an existing file (build-texts -f replaces the one it is told\n"
               "to, whole), nor rolls back or deletes a journal: a library beside the journal\n"
               "of an edit a crash cut off is read as the rollback would leave it.",
    .commands = ptmres_commands,
    .command_count = std::size(ptmres_commands),
    .global_options = ptmres_options,
    .global_option_count = std::size(ptmres_options)};

} // namespace ptm
