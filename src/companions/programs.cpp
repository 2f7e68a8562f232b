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
    {"po", "FILE", "the texts a PTMINSTL.RES puts in place, as a PO file",
     "Shows the PTMINSTL.RES FILE as a PO file (UTF-8) of every slot something shows, as pot\n"
     "writes them: msgstr is the text the installer applies for the slot, empty where FILE\n"
     "replaces nothing. PO-Revision-Date is the time FILE was last changed.\n",
     "", 1, 1, run_po},
    {"pot", "", "the PO template of the built-in texts",
     "Shows the PO template (UTF-8) of the installer's texts: one entry per slot something\n"
     "shows, its msgctxt the slot's key, its msgid the built-in text (every byte as its glyph,\n"
     "CR, LF and TAB as the escapes \\r, \\n and \\t), its comments where the text is shown,\n"
     "its room there and the form it must keep. Start a translation from it with msginit.\n",
     "", 0, 0, run_pot},
    {"build-texts", "TEXTFILE OUT", "a new PTMINSTL.RES from a PO file or text file",
     "Makes OUT, a new PTMINSTL.RES (an existing file is never written; - is standard output),\n"
     "from TEXTFILE (- is standard input): a PO file, when its first line that is not blank or\n"
     "a comment begins with msgid or msgctxt, else UTF-8 lines SLOT<TAB>TEXT, # comments and\n"
     "blank lines left out. Of a PO file the translated entries count, fuzzy and untranslated\n"
     "ones are left out, obsolete ones ignored. In a text line \\r, \\n, \\t and \\\\ stand\n"
     "for those bytes, \\xNN for any byte, and every other character for its code page 437\n"
     "byte (write the glyphs as themselves).\n"
     "Errors, with nothing written: a text of more than 41 characters, a character code page\n"
     "437 lacks, a format with a conversion other than one %s and %%. Warnings: a format that\n"
     "lost its %s, a closing message without \\r\\n or Aborted with one, a label or value word\n"
     "of another width than the built-in one, a text cut at column 80, blanks at either end\n"
     "that changed.\n",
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
    "Shows what a resource library holds and what the installer makes of it, and turns\n"
    "translations (PO files or text files) into PTMINSTL.RES and back. It never changes an\n"
    "existing file.",
    ptmres_commands, std::size(ptmres_commands)};

} // namespace ptm
