// The command tables of ptmcfg and ptmres, with the help text of every command.
#include "companions/programs.h"

#include <iterator>

#include "companions/driver_commands.h"
#include "companions/library_commands.h"
#include "companions/settings_commands.h"
#include "companions/text_commands.h"

namespace ptm {
namespace {

constexpr CommandSpec ptmcfg_commands[] = {
    {"show", "[--json]", "the 21 settings, NAME=VALUE in screen order",
     "Shows the settings of PTM.EXE one a line as NAME=VALUE, in the order of the\n"
     "RUN TIME DEFAULTS screen. VALUE is what the screen shows with the built-in\n"
     "texts: words and names without their padding, numbers in decimal, typed texts\n"
     "exactly as stored; a value the screen shows no word for is empty. Every line\n"
     "given back to set leaves the setting as it is. With --json: one object, NAME\n"
     "to VALUE. A read-only PTM.EXE, or one an installer holds, is read all the same,\n"
     "with a warning.\n"
     "Beside PTMINSTL.JNL, the journal of an edit a crash cut off, nothing is rolled\n"
     "back or deleted: the settings are shown as the rollback would leave them, one\n"
     "line says so, and the JSON has a member \"journal\" naming it (as have the\n"
     "JSON objects of drivers, set -n and install -n).\n",
     "--json", 0, 0, run_show},
    {"get", "NAME", "one setting's value",
     "Shows the value of the setting NAME (in any case) alone, as show does (beside a\n"
     "journal too).\n",
     "", 1, 1, run_get, check_get},
    {"set", "[-n] [--json] NAME=VALUE...", "changes settings as the screen would",
     "Changes the settings named (NAME in any case), and nothing else, then writes\n"
     "the block of PTM.EXE once; when no byte changes, PTM.EXE is not even opened\n"
     "for writing. A word (YES, LPT2, PULL DOWN ...; any case) is what pressing Enter\n"
     "on the item until it shows that word leaves; a typed value is what clearing\n"
     "the field, typing it and pressing Enter leaves (upper-cased, a closing\n"
     "backslash for the two paths). A value equal to what show prints for the\n"
     "setting leaves it as it is. A value the screen would not reach, cut, drop or\n"
     "refuse is an error, and then nothing is written.\n"
     "With -n: prints the change of each setting named, one a line, and writes\n"
     "nothing. With --json: one object {\"changed\": true|false, \"changes\":\n"
     "[{\"name\": NAME, \"old\": OLD, \"new\": NEW}, ...]}, for -n what would change.\n"
     "Without -n, a journal a crash left is rolled back first; one that is left where\n"
     "it is (see ptmcfg(1), AFTER A CRASH) keeps it from writing.\n",
     "-n --json", 1, -1, run_set, check_set, nullptr, "-n --json"},
    {"drivers", "svga|printer [--json]", "the drivers on offer and the installed one",
     "Lists the drivers of a kind as the driver screen does, \"None\" first, the\n"
     "installed one marked with \"* \". With --json: {\"drivers\": [names],\n"
     "\"installed\": its index}. Read-only libraries are read all the same, with a\n"
     "warning that the installer would offer no driver screen. PTM.RES is read under\n"
     "its shared lock, waited for as -w says while an installation holds it, and\n"
     "beside a journal as the rollback would leave it.\n",
     "--json", 1, 1, run_drivers, check_kind},
    {"install", "[-n] [--json] svga|printer [--] NAME", "installs a driver as the screen does",
     "Installs the driver NAME of the kind into PTM.RES in place of the installed one,\n"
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
     "\"old\": OLD, \"new\": NEW}, the names as drivers lists them.\n",
     "-n --json", 2, 2, run_install, check_kind, nullptr, "-n --json"},
};

constexpr CommandSpec ptmres_commands[] = {
    {"list", "FILE [--json]", "the entries of a library",
     "Lists every entry of the library FILE (- for standard input) in walk order,\n"
     "tab-separated: index, offset of its header, type, id, length, and for a driver\n"
     "the catalog would list, its name. A type is written with \\xNN for every byte\n"
     "that is not printable ASCII, a blank or a backslash. When the walk breaks off,\n"
     "the entries read so far, then the reason. With --json: an array of objects.\n",
     "--json", 1, 1, run_list, nullptr, nullptr, nullptr, -1, 0},
    {"check", "FILE [--json]", "what the installer would pass over in a library",
     "Reports, one a line, everything in the library FILE (- for standard input)\n"
     "that the installer would pass over or trip on; lines with \"note:\" are\n"
     "information only. What is checked follows the name of FILE (PTM.RES,\n"
     "PTMDRV.RES, PTMPDR.RES, PTMINSTL.RES; any other name: all but what holds for\n"
     "PTM.RES alone). With --json: an array of objects, one a finding.\n",
     "--json", 1, 1, run_check, nullptr,
     "Exit status: 0 nothing but notes found, 1 findings or a file that cannot be\n"
     "used, 2 a usage error.\n",
     nullptr, -1, 0},
    {"extract", "FILE TYPE ID OUT", "the data of one entry into a new file",
     "Writes the data of the first entry TYPE/ID of the library FILE (- for standard\n"
     "input) into OUT, a new file (an existing one is never written), or to standard\n"
     "output for -. TYPE is written as list writes it, ID in decimal.\n",
     "", 4, 4, run_extract, check_extract, nullptr, "", 3, 0},
    {"texts", "FILE", "the texts a PTMINSTL.RES puts in place",
     "Shows the slots the PTMINSTL.RES FILE (- for standard input) replaces, in slot\n"
     "order, as the installer applies them, as lines SLOT<TAB>TEXT: CR, LF, TAB and\n"
     "backslash as \\r, \\n, \\t and \\\\, every other byte as its glyph.\n",
     "", 1, 1, run_texts, nullptr, nullptr, nullptr, -1, 0},
    {"po", "FILE", "the texts a PTMINSTL.RES puts in place, as a PO file",
     "Shows the PTMINSTL.RES FILE (- for standard input) as a PO file (UTF-8) of\n"
     "every slot something shows, as pot writes them: msgstr is the text the\n"
     "installer applies for the slot, empty where FILE replaces nothing.\n"
     "PO-Revision-Date is the time FILE was last changed.\n",
     "", 1, 1, run_po, nullptr, nullptr, nullptr, -1, 0},
    {"pot", "", "the PO template of the built-in texts",
     "Shows the PO template (UTF-8) of the installer's texts: one entry per slot\n"
     "something shows, its msgctxt the slot's key, its msgid the built-in text (every\n"
     "byte as its glyph, CR, LF and TAB as the escapes \\r, \\n and \\t), its comments\n"
     "where the text is shown, its room there and the form it must keep. Start a\n"
     "translation from it with msginit.\n",
     "", 0, 0, run_pot},
    {"build-texts", "TEXTFILE OUT", "a new PTMINSTL.RES from a PO file or text file",
     "Makes OUT, a new PTMINSTL.RES (an existing file is never written; - is standard\n"
     "output), from TEXTFILE (- is standard input): a PO file, when its first line\n"
     "that is not blank or a comment begins with msgid or msgctxt, else UTF-8 lines\n"
     "SLOT<TAB>TEXT, # comments and blank lines left out. Of a PO file the translated\n"
     "entries count, fuzzy and untranslated ones are left out, obsolete ones ignored.\n"
     "In a text line \\r, \\n, \\t and \\\\ stand for those bytes, \\xNN for any byte, and\n"
     "every other character for its code page 437 byte (write the glyphs as\n"
     "themselves).\n"
     "Errors, with nothing written: a text of more than 41 characters, a character\n"
     "code page 437 lacks, a format with a conversion other than one %s and %%.\n"
     "Warnings: a format that lost its %s, a closing message without \\r\\n or Aborted\n"
     "with one, a label or value word of another width than the built-in one, a text\n"
     "cut at column 80, blanks at either end that changed.\n",
     "", 2, 2, run_build_texts, nullptr, nullptr, "", 1, 0},
};

constexpr GlobalOption ptmcfg_options[] = {directory_option, wait_option, help_option,
                                           version_option};
constexpr GlobalOption ptmres_options[] = {directory_option, help_option, version_option};

} // namespace

const ProgramSpec ptmcfg_program = {
    "ptmcfg",
    "Reads and changes the run-time defaults in PTM.EXE, lists the drivers on offer\n"
    "and installs them into PTM.RES, by the rules of the installer ptminstl, in the\n"
    "current directory (or DIR).",
    ptmcfg_commands,
    std::size(ptmcfg_commands),
    ptmcfg_options,
    std::size(ptmcfg_options)};

const ProgramSpec ptmres_program = {
    "ptmres",
    "Shows what a resource library holds and what the installer makes of it, and\n"
    "turns translations (PO files or text files) into PTMINSTL.RES and back. It\n"
    "never changes an existing file, nor rolls back or deletes a journal: a library\n"
    "beside the journal of an edit a crash cut off is read as the rollback would\n"
    "leave it.",
    ptmres_commands,
    std::size(ptmres_commands),
    ptmres_options,
    std::size(ptmres_options)};

} // namespace ptm
