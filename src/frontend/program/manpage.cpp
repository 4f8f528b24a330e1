/*
 * Builds two texts: the note on files that closes --help, and the whole manual page in roff
 * markup. ManualPage appends its sections in page order and calls OptionItems twice, once for the
 * general options and once for the link options. Both calls walk ListedOptions, so a row added to
 * the option table with a help text reaches the page by itself. Words from that table pass through
 * Roff on their way in, while the fixed sections carry their escapes already. Both functions only
 * return strings; printing is left to the caller.
 */
#include "frontend/program/manpage.h"

#include <cstring>

#include "frontend/program/program.h"

namespace {

// Text as roff takes it: backslashes doubled as \e, minus signs kept as minus signs (so
// options can be copied), and a line never starting with a control character.
std::string Roff(const std::string& text) {
    std::string out;
    // One pass over the source text, so the backslashes put in here are never escaped a second
    // time: --net-delay becomes \-\-net\-delay.
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    // Added after the loop, or its own backslash would be doubled. The zero-width \& makes .5
    // print as text instead of being read as a request. Only the first character is looked at, so
    // the text must be a single line.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

// The options that say what stands behind the ports and the network.
bool LinkOption(const char* name) {
    // Prefixes, not whole names: --com takes in --com1 to --com4, and --link takes in
    // --link-timeout. A name that matches none of them, such as --scale, goes to the general list.
    for (const char* p : {"--com", "--link", "--ipx", "--realtime"})
        if (std::strncmp(name, p, std::strlen(p)) == 0) return true;
    return false;
}

// Appends the options for which LinkOption answers `links`, in table order. The calls with false
// and true together list every option exactly once.
void OptionItems(std::string& page, bool links) {
    for (const ListedOption& o : ListedOptions()) {
        if (LinkOption(o.Name) != links) continue;
        // .TP takes the next line as the tag, so name and value must share one line and the help
        // must start a new one. For --scale the tag line is \fB\-\-scale\fR \fIN\fR.
        page += ".TP\n\\fB" + Roff(o.Name) + "\\fR";
        if (o.Value[0]) page += " \\fI" + Roff(o.Value) + "\\fR";
        // A copy, because the table's text also serves --help, where it keeps its small first
        // letter.
        std::string help = o.Help;
        // Only a to z are raised; a help text that starts with anything else stays as it is.
        if (!help.empty() && help[0] >= 'a' && help[0] <= 'z')
            help[0] = static_cast<char>(help[0] - 'a' + 'A');
        // The full stop is added here, so help texts in the table go without one. The closing
        // newline is needed too: the next .TP or .SH counts as a request only at the start of a
        // line.
        page += "\n" + Roff(help) + ".\n";
    }
}

} // namespace

// Plain text, so no roff escapes here. The FILES section of ManualPage tells the same in its own
// words, and a change of folders must be made in both. It ends with a newline because PrintHelp
// may print its "Here:" line right after it.
std::string FilesHelp() {
    return "Files: without --data, the game's own data files are read from share/drellvane\n"
           "beside the program's folder (share/games/drellvane for a program in games/, as\n"
           "Debian's package has it; data/ in a build folder), and your files\n"
           "(config.dat, ss3.cfg, drellvane.cfg, phonebook.txt, screenshots, demos given\n"
           "as bare names) live in $XDG_DATA_HOME/drellvane, by default\n"
           "~/.local/share/drellvane. A settings file there wins over the shipped one.\n"
           "With --data DIR everything is read from and written to DIR.\n";
}

std::string ManualPage() {
    std::string page;
    // The empty second argument leaves the page without a date. The version is written out here
    // and again where --version is answered, so the two must change together.
    page += ".TH DRELLVANE 6 \"\" \"Drellvane 1.0.0\" \"Games\"\n";
    // The escaped minus between name and description is the form that whatis and apropos look for.
    page += ".SH NAME\ndrellvane \\- space combat for up to sixteen starships\n";
    // .RI sets its arguments in roman and italic by turns and joins them without blanks, so this
    // prints [options].
    page += ".SH SYNOPSIS\n.B drellvane\n.RI [ options ]\n";
    page += ".SH DESCRIPTION\n"
            "Drellvane is an arcade game of space combat: fly alone against computer ships in a "
            "campaign of levels, two on one keyboard, two over a serial cable or a modem line, or up "
            "to sixteen over a network.\n"
            "It plays in a window with sound and music.\n"
            ".PP\n"
            "The game itself reads no command line; the options below set up the machine it runs "
            "on.\n";
    page += ".SH PLAYING\n"
            "The first run asks, on the text screen, whether there is a sound card and whether sound "
            "effects and music are wanted; the answers are kept in\n.IR config.dat .\n"
            "The intro show follows; a key cuts it short.\n"
            ".PP\n"
            "In the menus the mouse, or the arrow keys with Space or Enter, pick an entry; Esc goes "
            "back, and leaves the game from the main menu.\n"
            "The settings (sound, volume, game speed, keys, ship names) are changed in the menus and "
            "saved when the game ends.\n";
    // The keys are written out by hand, so a change of the default keys must be repeated here. The
    // \% before the option name keeps it from being hyphenated at a line end.
    page += ".SH KEYS\n"
            "The keys of a new player; each can be changed in the menus.\n"
            ".TP\n.B Left, Right\nPlayer 1 turns anticlockwise, clockwise (player 2: A, D).\n"
            ".TP\n.B Up, Down\nPlayer 1 goes forward, in reverse (player 2: W, S).\n"
            ".TP\n.B Ctrl\nPlayer 1 fires (player 2: left Shift).\n"
            ".TP\n.B right Shift\nPlayer 1's special system (player 2: Q).\n"
            ".PP\nIn a battle:\n"
            ".TP\n.B R\nTarget the nearest enemy.\n"
            ".TP\n.B T\nTarget the next object on the map.\n"
            ".TP\n.B M\nIn a linked game, a message line to the other players (Enter sends it).\n"
            ".TP\n.B Esc\nGive up the battle (while it is paused: go on with it).\n"
            ".TP\n.B P, Pause\nPause a one-player or one-keyboard battle: nothing moves and the sound "
            "holds, with PAUSED on the screen, until P, Pause or Esc. The window losing the focus "
            "pauses too (not with\n.BR \\%\\-\\-no\\-focus\\-pause ).\n"
            "A linked game cannot pause, for it would stop the other players too: there P and "
            "Pause do nothing.\n"
            ".PP\nIn the window:\n"
            ".TP\n.B Alt+Enter\nSwitch full screen.\n"
            ".TP\n.B F12\nSave a screenshot\n.RI ( drellvane\\-001.png ,\n"
            "and on) in the player's folder.\n";
    page += ".SH OPTIONS\n";
    OptionItems(page, false);
    page += ".SH LINK OPTIONS\n"
            "Two machines play over what stands behind a serial port (a TCP null-modem cable, a "
            "pseudo-terminal, a real serial device or an emulated Hayes modem); up to sixteen over "
            "the network, carried by UDP broadcast on the local network.\n";
    OptionItems(page, true);
    // The macros that alternate fonts drop the blanks between arguments, so " DIR" is quoted with
    // its blank inside; without it the page would show --dataDIR.
    page += ".SH FILES\n"
            "Without\n.BR \\-\\-data ,\n"
            "the game reads its own data files (pictures, palettes, sounds, music, levels, the "
            "default settings) from\n.I share/drellvane\n"
            "beside the folder that holds the program (so\n.I /usr/share/drellvane\n"
            "for a program in\n.IR /usr/bin ,\n"
            "and\n.I /usr/share/games/drellvane\n"
            "for the Debian package's\n.IR /usr/games/drellvane ),\n"
            "or, run from a build folder, from its\n.I data\nfolder.\n"
            "The files the player changes live in the player's folder,\n"
            ".IR $XDG_DATA_HOME/drellvane ,\n"
            "by default\n.IR ~/.local/share/drellvane ,\n"
            "made on first use.\n"
            "A file is looked for in the player's folder first and then in the data folder, so the "
            "shipped defaults serve until the player has a file of their own.\n"
            "With\n.BI \\-\\-data \" DIR\"\n"
            "every file is read from and written to\n.IR DIR .\n"
            ".TP\n.I config.dat\nThe player's settings, written when the game ends.\n"
            ".TP\n.I config2.dat\nThe default settings, read when there is no usable\n.IR config.dat ;\n"
            "never written.\n"
            ".TP\n.I ss3.cfg\nThe sound system's configuration, written at start from the\n"
            ".B BLASTER\nvariable.\n"
            ".TP\n.I drellvane.cfg\nMachine options, one a line as on the command line (# starts a "
            "comment), read before the command line, which overrides them.\n"
            ".TP\n.I phonebook.txt\nLines of \\(lqnumber host:port\\(rq: the numbers the emulated modem "
            "dials.\n"
            ".TP\n.I drellvane\\-NNN.png\nScreenshots taken with F12.\n"
            ".PP\nFiles given to\n.BR \\-\\-record ,\n.BR \\-\\-playdemo ,\n.BR \\-\\-timedemo\nand\n"
            ".B \\-\\-screenshot\n"
            "as bare names are in the player's folder; a name with a folder in it (such as\n"
            ".IR ./play.demo )\nis where it says.\n";
    // The quotes make the BLASTER value one argument: all of it is bold, and the full stop after
    // it is roman.
    page += ".SH ENVIRONMENT\n"
            ".TP\n.B XDG_DATA_HOME\nWhere the player's folder is made (see FILES).\n"
            ".TP\n.B BLASTER\nThe sound card's settings; when it is not set the machine sets\n"
            ".BR \"A220 I7 D1 H5 T6\" .\n"
            ".TP\n.B DRELLVANE_PTY_DIR\nA folder where each pseudo-terminal port\n"
            ".RB ( \\-\\-com1 \" pty\" )\nwrites its path, in\n.IR com1 \" to \" com4 .\n"
            ".TP\n.B DRELLVANE_VIRTUAL_PADS\nIn the window, plugs in this many (at most four) of "
            "SDL's virtual game controllers at start-up and hands them the pad lines of the\n"
            ".B \\-\\-input\nscript, for testing the gamepad path.\n";
    page += ".SH EXIT STATUS\n"
            "0 when the game ends normally, 2 for a bad option or a bad file named on the command "
            "line.\n";
    page += ".SH SEE ALSO\n"
            "The README and COMPATIBILITY files in\n.I share/doc/drellvane\n"
            "beside the program's folder\n.RI ( /usr/share/doc/drellvane\n"
            "when the game was installed as a package).\n";
    // The caller prints this with fputs, which adds no newline, so the last section ends with its
    // own.
    return page;
}
