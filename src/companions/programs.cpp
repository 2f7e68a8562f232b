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
     "Shows the settings of PTM.EXE one a line as NAME=VALUE, in the order of the RUN TIME\n"
     "DEFAULTS screen. VALUE is what the screen shows with the built-in texts: words and names\n"
     "without their padding, numbers in decimal, typed texts exactly as stored; a value the\n"
     "screen shows no word for is empty. With --json: one object, NAME to VALUE.\n",
     "--json", 0, 0, run_show},
    {"get", "NAME", "one setting's value",
     "Shows the value of the setting NAME alone, as show does.\n", "", 1, 1, run_get},
    {"set", "[-n] NAME=VALUE...", "changes settings as the screen would",
     "Changes the settings named, and nothing else, then writes the block of PTM.EXE once.\n"
     "A word (YES, LPT2, PULL DOWN ...; any case) is what pressing Enter on the item until it\n"
     "shows that word leaves; a typed value is what clearing the field, typing it and pressing\n"
     "Enter leaves (upper-cased, a closing backslash for the two paths). A value the screen\n"
     "would not reach, cut, drop or refuse is an error, and then nothing is written.\n"
     "With -n: prints the change of each setting named, one a line, and writes nothing.\n",
     "-n", 1, -1, run_set},
    {"drivers", "svga|printer [--json]", "the drivers on offer, * marking the installed one",
     "Lists the drivers of a kind as the driver screen does, \"None\" first, the installed one\n"
     "marked with \"* \". With --json: {\"drivers\": [names], \"installed\": its index}.\n",
     "--json", 1, 1, run_drivers},
    {"install", "[-n] svga|printer [--] NAME", "installs a driver as the screen does",
     "Installs the driver NAME of the kind into PTM.RES in place of the installed one, byte for\n"
     "byte as marking it on the driver screen and pressing F10 does. NAME is matched as the\n"
     "installer matches driver names (the letters a-z as A-Z, every other character exactly),\n"
     "the first match in the order drivers lists; none (in any case) is \"None\", which removes\n"
     "the installed driver. A NAME that begins with - goes behind --. Nothing is printed on\n"
     "success; a failed installation prints the installer's message (Write error, ...).\n"
     "With -n: prints \"KIND: OLD -> NEW\" and writes nothing.\n",
     "-n", 2, 2, run_install},
};

constexpr CommandSpec ptmres_commands[] = {
    {"list", "FILE [--json]", "the entries of a library",
     "Lists every entry of the library FILE in walk order, tab-separated: index, offset of its\n"
     "header, type, id, length, and for a driver the catalog would list, its name. A type is\n"
     "written with \\xNN for every byte that is not printable ASCII, a blank or a backslash.\n"
     "When the walk breaks off, the entries read so far, then the reason.\n",
     "--json", 1, 1, run_list},
    {"check", "FILE", "what the installer would pass over in a library",
     "Reports, one a line, everything in the library FILE the installer would pass over or trip\n"
     "on; lines with \"note:\" are information only. What is checked follows the name of FILE\n"
     "(PTM.RES, PTMDRV.RES, PTMPDR.RES, PTMINSTL.RES; any other name: all but what holds\n"
     "for PTM.RES alone).\n"
     "Exit status 0 when nothing but notes was found.\n",
     "", 1, 1, run_check},
    {"extract", "FILE TYPE ID OUT", "the data of one entry into a new file",
     "Writes the data of the first entry TYPE/ID of the library FILE into OUT, a new file (an\n"
     "existing one is never written), or to standard output for -. TYPE is written as list\n"
     "writes it, ID in decimal.\n",
     "", 4, 4, run_extract},
    {"texts", "FILE", "the texts a PTMINSTL.RES puts in place",
     "Shows the slots the PTMINSTL.RES FILE replaces, in slot order, as the installer applies\n"
     "them, as lines SLOT<TAB>TEXT: CR, LF, TAB and backslash as \\r, \\n, \\t and \\\\, every\n"
     "other byte as its glyph.\n",
     "", 1, 1, run_texts},
    {"build-texts", "TEXTFILE OUT", "a new PTMINSTL.RES from a text file",
     "Makes OUT, a new PTMINSTL.RES (an existing file is never written; - is standard output),\n"
     "from TEXTFILE (- is standard input): UTF-8 lines SLOT<TAB>TEXT, # comments and blank lines\n"
     "left out. In TEXT \\r, \\n, \\t and \\\\ stand for those bytes, \\xNN for any byte, and\n"
     "every other character for its code page 437 byte (write the glyphs as themselves).\n"
     "A text holds at most 41 characters. Warns of labels, value words and formats that would\n"
     "not fit their place.\n",
     "", 2, 2, run_build_texts},
};

} // namespace

const ProgramSpec ptmcfg_program = {
    "ptmcfg",
    "Reads and changes the run-time defaults in PTM.EXE, lists the drivers on offer and installs\n"
    "them into PTM.RES, by the rules of the installer ptminstl, in the current directory (or\n"
    "DIR).",
    ptmcfg_commands, std::size(ptmcfg_commands)};

const ProgramSpec ptmres_program = {
    "ptmres",
    "Shows what a resource library holds and what the installer makes of it, and turns text\n"
    "files of translations into PTMINSTL.RES and back. It never changes an existing file.",
    ptmres_commands, std::size(ptmres_commands)};

} // namespace ptm
