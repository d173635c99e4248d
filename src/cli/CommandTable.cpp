/*
 * Keeps one table of commands and options and derives from it the parser's definitions, the help,
 * the manual page and the completions for three shells, so an option added to the table reaches
 * all of them. commandTable() builds it on first use, mixing fixed entries with names from the art
 * table and the exporter registry; after that it is only read. Lookups hand out pointers into it,
 * and its texts are C strings that must live as long as it does. The generators walk it in table
 * order and differ mainly in how they escape text for their reader.
 */
#include "cli/CommandTable.h"

#include "core/ArtTable.h"
#include "output/Exporter.h"

#include <QRegularExpression>

#include <algorithm>
#include <deque>

namespace gm::cli {

namespace {

// The art types' names from the art table, separated by `separator`; the
// table of commands keeps its texts as C strings, so these live as long.
const char *artList(char separator)
{
    // Appending to a deque leaves its existing elements where they are, and static storage keeps
    // them after the call. Each call adds another list without looking for an equal one, so this
    // is meant for building the table, which happens once, and not for repeated use.
    static std::deque<QByteArray> lists;
    return lists.emplace_back(gm::artNames().join(QLatin1Char(separator)).toLatin1()).constData();
}

// This entry and the ones below are copied into each command that lists them. A change of wording
// here therefore shows in the help, the manual and the completions of all those commands at once.
const OptionEntry kProject{"project", "FILE", false,
                          "Reads the settings from a project file (.mpr). A bare name (Default.mpr) that is "
                          "not in the working folder is looked up in the Projects folder.",
                          Complete::File};
// Being repeatable is what lets Args::parse accept a second --set. Read it with Args::values,
// which keeps the order typed; Args::value would give only the last one.
const OptionEntry kSet{"set", "KEY=VALUE", true,
                      "Sets one parameter after the project is read; KEY is a project key (Val057) or a "
                      "control name (FontSizeBar). 'glyphmesh-cli params' lists them all."};
const OptionEntry kSeed{"seed", "N", false,
                       "Seeds the random generator, so that the same command gives the same result. "
                       "Without it the seed comes from the clock."};
const OptionEntry kQuiet{"quiet", "", false, "Writes nothing but the result and errors: no progress, no summary."};
// The 256 is plain text and does not follow kMaxThreadBudget, the limit readThreads checks
// against, so the two have to be changed together.
const OptionEntry kThreads{"threads", "N", false,
                          "Keeps at most N threads busy (1 to 256); as many as the processors the program may "
                          "run on unless given. The result is the same for any number."};

// The options of terminal art: ASCII art on standard output and play.
// `arts` is "ascii" for render, "" for play.
std::vector<OptionEntry> terminalOptions(const char *arts)
{
    // --columns is not in this list although the texts refer to it: render and play each list
    // their own, with different wording. The arts pointer is stored in the entries as it is, so a
    // caller must pass a text that outlives the table, such as a literal.
    return {
        {"size", "COLUMNSxROWS", false,
         "Terminal art: fits the art inside that grid, the picture's shape kept (unless --stretch).",
         Complete::Nothing, "", arts},
        {"rows", "N", false,
         "Terminal art: makes the art N rows high (1 to 2000), as many columns as the picture's shape gives; "
         "with --columns the art fits inside both.",
         Complete::Nothing, "", arts},
        {"stretch", "", false,
         "Terminal art: with --size, or --columns and --rows, fills that grid exactly instead of keeping the "
         "picture's shape.",
         Complete::Nothing, "", arts},
        {"cell-ratio", "W:H", false,
         "Terminal art: the shape of a terminal cell, width to height (1:2 unless given; 0.1 to 10).",
         Complete::Nothing, "", arts},
        {"symbols", "SET", false,
         "Terminal art: the symbols a cell may take: ascii (characters by their ink), half (half blocks), blocks "
         "(halves and eighths), quadrants, sextants, braille (2 x 4 dots) or all (the blocks, quadrants and "
         "sextants), several joined by + (blocks+sextants). Each cell takes the symbol and the text and "
         "background colours that match its part of the picture best; ascii and braille take a text colour "
         "alone. blocks+quadrants with colour, ascii without, unless given.",
         Complete::Words, "ascii half blocks quadrants sextants braille all", arts},
        {"chars", "STRING", false,
         "Terminal art: the characters of the ramp, least ink first (\" .:-=+*#%@\"); implies --symbols ascii.",
         Complete::Nothing, "", arts},
        {"dither", "none|ordered|diffusion", false,
         "Terminal art in 16 or 256 colours: spreads what the palette cannot show over neighbouring cells, in "
         "a fixed pattern (ordered) or by error diffusion. none unless given.",
         Complete::Words, "none ordered diffusion", arts},
        {"invert", "", false,
         "Terminal art for a light terminal: dark ink on a white background (transparency goes onto white).",
         Complete::Nothing, "", arts},
        {"bg", "RRGGBB", false,
         "Terminal art: the terminal's background colour, which transparent parts are composited onto; given, "
         "it is also painted behind the art (without it the terminal's own background stays, assumed black).",
         Complete::Nothing, "", arts},
    };
}

// Where render's drawing outputs go in its list of options.
const OptionEntry kDrawingOutputsHere{"", "", false, ""};

// One option per drawing format of the exporter registry (--emf, --pdf,
// --svg), the PDF's page grid after the PDF's.
std::vector<OptionEntry> drawingOutputEntries()
{
    // The table holds its texts as C strings: these live as long as it.
    static std::deque<QByteArray> texts;
    // The bytes made by toUtf8() would be gone at the end of the expression; storing them in the
    // static deque first keeps the returned pointer valid.
    const auto keep = [](const QString &text) { return texts.emplace_back(text.toUtf8()).constData(); };
    std::vector<OptionEntry> entries;
    // The format's name becomes the option's name, so a format called "svg" gives --svg FILE. The
    // options come in the order in which the registry lists the formats.
    for (const Exporter *e : ExporterRegistry::instance().ofKind(ExportKind::Drawing)) {
        entries.push_back({keep(e->name()), "FILE", false,
                           keep(QStringLiteral("Draws the placed characters again as text into %1.").arg(e->description())),
                           Complete::File});
        // --pdf-pages exists only when the registry has a format named exactly "pdf". Its texts
        // are literals and need no keeping.
        if (e->name() == QLatin1String("pdf"))
            entries.push_back({"pdf-pages", "NxM", false, "Cuts the PDF into N pages across and M down (each 1 to 25).",
                               Complete::Nothing});
    }
    return entries;
}

std::vector<CommandEntry> buildTable()
{
    // The order of the commands, and of the options inside each, is the order in which the help,
    // the manual page and the completions show them.
    std::vector<CommandEntry> t;
    // Static because the entry stores only a pointer to the characters; a local array would be
    // destroyed when this function returns.
    static const QByteArray renderSynopsis = QByteArray("--art ") + artList('|') + " [OPTIONS]";
    // Separated by spaces because the completions pass the list on unchanged as a word list;
    // commandHelpText splits it at the spaces again to print it with commas.
    const char *const kArts = artList(' ');
    // The last text of an option names the arts it applies to. It only adds a "For --art ..."
    // sentence to the help and the manual: optionDefs does not hand it to the parser, so "--mask"
    // with another art passes parsing. The same holds for the lists of words, which serve
    // completion and help but are not checked when the command line is parsed.
    t.push_back({"render", renderSynopsis.constData(), "render a picture (or a text) as character art",
                 "Renders character art: a text mosaic, ASCII art, word art, text art, drawn lines, the "
                 "expander or crazy characters. Every output is written at exactly the name given, and only "
                 "when the whole run succeeds; at least one output is needed, and nothing else is written.\n\n"
                 "--text-out and --html-out take \"-\" for standard output. A text on standard output ends its "
                 "lines with LF, a file with CR LF (--eol chooses). --picture and --text take \"-\" for standard "
                 "input.\n\n"
                 "ASCII art on standard output (--text-out - alone, or no output at all on a terminal) is terminal "
                 "art, with defaults of its own: cells half as wide as high (--cell-ratio), the art fitting the "
                 "terminal's width and height (--size, --columns, --rows, --stretch), colour when the terminal "
                 "has it (--ansi), the terminal's own background left alone (--bg), each cell the symbol and "
                 "colours that match its part of the picture best (--symbols, --chars, --dither, --invert), and "
                 "nothing but the art on standard output. An animated picture plays on a terminal (see play). "
                 "Block art (CBBlok) and the text files keep the project's settings.",
                 {
                     {"art", "ART", false, "The art type.", Complete::Words, kArts},
                     {"picture", "FILE", false,
                      "The picture to render (any format the image readers know; \"-\" reads standard input).",
                      Complete::File, "", "mosaic ascii word drawlines crazy"},
                     {"text", "FILE", false,
                      "The source text the mosaic, word art or expander writes with, or the text that text art "
                      "draws (its lines joined) instead of ASCIIText; \"-\" reads standard input.",
                      Complete::File, "", "mosaic word expander text"},
                     {"quick-text", "TEXT", false, "A one-line source text given on the command line.",
                      Complete::Nothing, "", "mosaic word expander"},
                     kProject,
                     kSet,
                     kSeed,
                     {"columns", "N|auto", false,
                      "Makes the character grid N characters across (1 to 2000) by choosing the size "
                      "multiplier; auto fits the terminal. Without it the settings decide, except for terminal "
                      "art, which fits the terminal's width and height.",
                      Complete::Words, "auto 80 120 160", "ascii word"},
                     {"out", "FILE", false,
                      "Writes the result picture; the format follows the extension (png, jpg/jpeg, bmp, "
                      "tif/tiff). For crazy characters it is the drawing layer, for the expander with --page the "
                      "printable page.",
                      Complete::File},
                     {"text-out", "FILE", false,
                      "Writes the result as text (\"-\" for standard output); a mosaic's text file, ASCII art's "
                      "characters, block art as block characters.",
                      Complete::File, "", "mosaic ascii text drawlines"},
                     {"html-out", "FILE", false, "Writes the result as an HTML page (\"-\" for standard output).",
                      Complete::File, "", "ascii text drawlines"},
                     {"ansi", "[=none|16|256|truecolor]", false,
                      "Writes --text-out with each cell's colour and the art's background as terminal escape "
                      "sequences: 16 colours, the 256-colour palette or 24-bit colour (the default when "
                      "COLORTERM says truecolor or 24bit, else 256). Terminal art is in colour without it on a "
                      "colour terminal (truecolor with COLORTERM truecolor or 24bit, 256 with a TERM of "
                      "*-256color, 16 otherwise) and plain with NO_COLOR, TERM=dumb or off a terminal; --ansi "
                      "gives the depth the terminal offers, --ansi=none none.",
                      Complete::Nothing, "", "mosaic ascii text drawlines"},
                     {"eol", "lf|crlf", false,
                      "The line ends of --text-out and --html-out: LF or CR LF. The default is LF on standard "
                      "output and CR LF in a file.",
                      Complete::Words, "lf crlf", "mosaic ascii text drawlines"},
                     kDrawingOutputsHere,
                     {"mask", "FILE", false,
                      "A density mask picture for the mosaic's density-mask engine: dark parts get more "
                      "characters.",
                      Complete::File, "", "mosaic"},
                     {"fast", "", false, "Draws the mosaic's turned characters without smoothing: quicker, rougher.",
                      Complete::Nothing, "", "mosaic"},
                     {"strokes", "FILE", false,
                      "A stroke file (JSON: {\"strokes\": [{\"mode\": \"characters\", \"points\": [[x, y], ...]}]}): "
                      "the lines drawn lines and the expander follow, or the strokes crazy characters paint.",
                      Complete::File, "", "crazy drawlines expander"},
                     {"canvas", "WxH", false,
                      "The size of the drawing canvas in pixels (drawn lines: the picture's size, expander: "
                      "1200x800 unless given).",
                      Complete::Nothing, "", "drawlines expander"},
                     {"page", "A5|A4|A3|A2", false,
                      "Makes --out the printable page of that size with a transparent background.",
                      Complete::Words, "A5 A4 A3 A2", "expander"},
                     {"verbose", "", false,
                      "Also writes notes (the face a font was drawn with) and the image libraries' own warnings "
                      "to standard error."},
                     kThreads,
                     kQuiet,
                 }});
    // t.back() has to be render here, so this loop must stay directly behind its push_back; a
    // command added in between would receive the options instead. The temporary vector lives until
    // the loop ends and its entries are copied.
    for (OptionEntry &o : terminalOptions("ascii"))
        t.back().options.push_back(o);
    // The two values after the option list describe the positional argument: the name shown for it
    // and how the shells complete it. Commands without them take no such completion.
    t.push_back({"play", "FILE [OPTIONS]", "play an animated picture or a movie as terminal art",
                 "Plays an animated picture (GIF, WebP, PNG) or a movie as terminal art at its own frame rate, "
                 "on the terminal's alternate screen with the cursor hidden. The art fits the window and follows "
                 "it when it changes size; frames whose time has passed are dropped when the terminal is slow. "
                 "Ctrl-C, SIGTERM and SIGHUP end it with the terminal as it was. render --art ascii plays an "
                 "animated picture too when its output is a terminal.",
                 {
                     {"loop", "", false, "Plays it again and again until stopped."},
                     {"frames", "N", false, "Stops after N frames."},
                     {"columns", "N|auto", false, "Makes the art N characters across (1 to 2000).",
                      Complete::Words, "auto 80 120 160"},
                     {"ansi", "[=none|16|256|truecolor]", false,
                      "The colours, as for render: from the terminal unless given."},
                     {"verbose", "", false, "Writes how many frames were shown and dropped at the end."},
                     kThreads,
                 },
                 "FILE", Complete::File});
    // play has no --art, so the arts text stays empty and no "For --art" sentence is added to
    // these options.
    for (OptionEntry &o : terminalOptions(""))
        t.back().options.push_back(o);
    // Names such as --size and --out have a meaning of their own here. Options are looked up
    // within one command, so they do not clash with those of render. The format numbers stand both
    // in the description and in the word list of --format, and a new format needs an entry in
    // each.
    t.push_back({"movie", "--in FILE --art mosaic|ascii [OPTIONS]", "turn every frame of a movie into character art",
                 "Turns every frame of a movie into a text mosaic (which writes --text or --quick-text) or ASCII "
                 "art and encodes a new movie. Formats: 0 H.264 .mp4, 1 Quick Sync .mp4, 2 ProRes .mov, 3 .wmv, "
                 "4 and 5 MPEG-4 .avi, 6 .webm, and animated pictures without sound: 7 .gif (one palette), "
                 "8 .gif (a palette per frame), 9 .webp, 10 .apng. Without --format the extension of --out "
                 "chooses. A movie filmed on its side is turned upright first. Without --out the movie is "
                 "written next to the source as NAME_(new).EXT (or NAME_(new_1).EXT, ...).",
                 {
                     {"in", "FILE", false, "The movie to read.", Complete::File},
                     {"art", "ART", false, "The art of every frame.", Complete::Words, "mosaic ascii"},
                     {"text", "FILE", false, "The source text of the mosaic.", Complete::File},
                     {"quick-text", "TEXT", false, "A one-line source text given on the command line."},
                     {"format", "0-10", false, "The output format (see above); by the extension of --out, "
                      "else 0, unless given.", Complete::Words, "0 1 2 3 4 5 6 7 8 9 10"},
                     {"size", "N|WxH", false, "An index of the size list (0 = the source's size) or WxH pixels."},
                     {"bitrate", "K", false, "The video bit rate in kb/s (1 to 1000000); the format's own unless given."},
                     {"start", "S", false, "Starts the section to encode at S seconds (to the end unless --end)."},
                     {"end", "S", false, "Ends the section to encode at S seconds (from the start unless --start)."},
                     {"mute", "", false, "Leaves the sound out."},
                     kProject,
                     kSet,
                     kSeed,
                     {"workers", "N", false,
                      "Renders N frames at a time (1 to 64); as many as the thread budget allows unless given."},
                     kThreads,
                     {"out", "FILE", false, "The movie to write; its extension must be the format's.", Complete::File},
                     {"fast", "", false, "Draws the mosaic's turned characters without smoothing."},
                     {"verbose", "", false,
                      "Also prints the option texts given to the encoder, and the video and image libraries' own "
                      "warnings."},
                     kQuiet,
                 }});
    // --picture and --text are written out again with their own wording; editing render's entries
    // does not change these.
    t.push_back({"info", "--picture FILE and/or --text FILE [--json]", "describe a picture and a text",
                 "Loads a picture and a text as the program does and describes them.",
                 {
                     {"picture", "FILE", false, "The picture to describe (\"-\" reads standard input).",
                      Complete::File},
                     {"text", "FILE", false, "The text to describe (\"-\" reads standard input).", Complete::File},
                     {"json", "", false, "Writes one JSON object instead of lines of text."},
                 }});
    // kArts is the same list that render's --art offers, so a new name in the art table appears in
    // both commands without an edit here.
    t.push_back({"params", "[--art ART] [--json]", "list the project parameters",
                 "Lists every project parameter: key, control name, label, kind, range and default. --set takes "
                 "the key or the control name.",
                 {
                     {"art", "ART", false, "Only the parameters of that art type's settings (and the shared ones).",
                      Complete::Words, kArts},
                     {"json", "", false, "Writes a JSON array instead of a table."},
                 }});
    // With the shared --set, several values can be changed in one run, as in "project --in a.mpr
    // --set Val057=3 --set FontSizeBar=9 --out b.mpr".
    t.push_back({"project", "--in FILE [--set KEY=VALUE]... --out FILE", "change values of a project file",
                 "Reads a project, applies the values and writes it as a new file.",
                 {
                     {"in", "FILE", false,
                      "The project to read; a bare name not in the working folder is looked up in the Projects "
                      "folder.",
                      Complete::File},
                     kSet,
                     {"out", "FILE", false, "The project file to write (not the one read).", Complete::File},
                 }});
    // The empty braces are the option list. With no definitions the parser rejects every option,
    // and commandHelpText leaves out the "Options:" heading.
    t.push_back({"factory-project", "FILE", "write the factory project", "Writes the factory project to FILE.", {},
                 "FILE", Complete::File});
    // Complete::Folder makes the bash and zsh completions offer folders only for the argument.
    t.push_back({"write-language", "DIR", "write the built-in English texts",
                 "Writes DIR/English.lan from the built-in English texts, making DIR when it is missing.", {}, "DIR",
                 Complete::Folder});
    // --out names a folder here and a file in render; because the kind of completion belongs to
    // the entry, each command completes it in its own way.
    t.push_back({"selftest", "--projects DIR --out DIR [--picture FILE] [--text FILE]",
                 "render every art type with every project",
                 "Renders every art type with every project of DIR (on the built-in picture and text unless "
                 "given) into DIR/PROJECT_ART.png (and .mp4 for movies) and DIR/selftest.csv; exit 1 names the "
                 "renders that failed.",
                 {
                     {"projects", "DIR", false, "The folder of projects (*.mpr).", Complete::Folder},
                     {"out", "DIR", false, "The folder the pictures and the log go to.", Complete::Folder},
                     {"picture", "FILE", false, "The picture to render instead of the built-in one.", Complete::File},
                     {"text", "FILE", false, "The text to render with instead of the built-in one.", Complete::File},
                 }});
    // Render's drawing outputs are the registry's drawing formats.
    for (CommandEntry &c : t) {
        // A reference, since the replacement below has to change the table's own list and not a
        // copy.
        std::vector<OptionEntry> &options = c.options;
        // Looks for the placeholder by its empty name. A command without one is left as it is.
        const auto at = std::find_if(options.begin(), options.end(), [](const OptionEntry &o) { return !*o.name; });
        if (at == options.end())
            continue;
        const std::vector<OptionEntry> drawing = drawingOutputEntries();
        // erase() returns the position behind the removed placeholder, and inserting there puts
        // the drawing options exactly where it stood, between --eol and --mask in render. The
        // placeholder has to go, or the help and the completions would show an option that is just
        // "--".
        options.insert(options.erase(at), drawing.begin(), drawing.end());
    }
    return t;
}

// Includes the separator in the result: " FILE" for --out, "[=none|16|256|truecolor]" for --ansi
// and nothing for a flag such as --mute. An optional value gets no space because it must be
// attached with '='.
QString valueOf(const OptionEntry &o)
{
    const QString v = QString::fromLatin1(o.value);
    if (v.isEmpty())
        return QString();
    return o.optionalValue() ? v : QLatin1Char(' ') + v;
}

QString optionLabel(const OptionEntry &o)
{
    return QStringLiteral("--") + QLatin1String(o.name) + valueOf(o);
}

}  // namespace

QString artsOf(const OptionEntry &o)
{
    QStringList arts = QString::fromLatin1(o.arts).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (arts.size() < 2)
        return arts.join(QString());
    const QString last = arts.takeLast();
    return arts.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

namespace {

// roff: a backslash, a leading dot or apostrophe and minus signs written so
// that the formatter shows them as typed.
QString roff(QString text)
{
    // Backslashes have to be replaced first. Done after the minus signs, this step would also
    // escape the backslash of each "\-" and the page would show it.
    text.replace(QLatin1Char('\\'), QStringLiteral("\\e"));
    text.replace(QLatin1Char('-'), QStringLiteral("\\-"));
    QStringList lines = text.split(QLatin1Char('\n'));
    // A formatter takes a line that begins with '.' or an apostrophe as a request and would drop
    // its text. The zero-width "\&" in front stops that. It is added after the replacements above
    // so that its own backslash stays single.
    for (QString &line : lines)
        if (line.startsWith(QLatin1Char('.')) || line.startsWith(QLatin1Char('\'')))
            line.prepend(QStringLiteral("\\&"));
    return lines.join(QLatin1Char('\n'));
}

QString shellWords(const OptionEntry &o)
{
    return QString::fromLatin1(o.words);
}

QString singleQuoted(QString text)
{
    // A single-quoted shell string cannot contain its own quote, so the string is closed, an
    // escaped quote written and the string opened again: it's becomes 'it'\''s'.
    text.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// The first sentence of a help text, for the completions' short descriptions.
QString firstSentence(const char *help)
{
    const QString text = QString::fromUtf8(help);
    // Searching for a full stop followed by a space keeps ".mpr" whole: "Reads the settings from a
    // project file (.mpr). A bare name..." is cut behind the closing bracket.
    const int end = text.indexOf(QStringLiteral(". "));
    QString s = end < 0 ? text : text.left(end + 1);
    // Both cases can end in a full stop, the cut sentence and a text that is a single sentence,
    // and it is removed from either.
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s;
}

} // namespace

const std::vector<CommandEntry> &commandTable()
{
    // Built on the first call, with the language ensuring that threads calling at the same time
    // build it only once. Drawing formats that join the registry after that call do not appear in
    // it.
    static const std::vector<CommandEntry> table = buildTable();
    return table;
}

// Compares the whole name, case included. The pointer stays valid for the rest of the program
// because the table is never changed; an unknown name gives nullptr.
const CommandEntry *findCommand(const QString &name)
{
    for (const CommandEntry &c : commandTable())
        if (name == QLatin1String(c.name))
            return &c;
    return nullptr;
}

// Takes the name without its dashes. The pointer leads into the command passed in, so it must not
// be used after a temporary copy of that command is gone.
const OptionEntry *findOption(const CommandEntry &command, const QString &name)
{
    for (const OptionEntry &o : command.options)
        if (name == QLatin1String(o.name))
            return &o;
    return nullptr;
}

std::vector<OptionDef> optionDefs(const CommandEntry &command)
{
    // Each definition keeps the entry's name pointer and copies no text. That works because the
    // table's texts last as long as the table.
    std::vector<OptionDef> defs;
    for (const OptionEntry &o : command.options)
        defs.push_back({o.name, o.takesValue(), o.repeatable, o.optionalValue()});
    return defs;
}

// Runs over the raw words, so help can be found even on a line that Args::parse would refuse.
// Values are stepped over: in "render --quick-text --help" the last word is the text to draw, and
// the result is false.
bool asksForHelp(const QStringList &argv, int first, const CommandEntry &command)
{
    for (int i = first; i < argv.size(); ++i) {
        const QString &a = argv.at(i);
        if (a == QLatin1String("--help") || a == QLatin1String("-h"))
            return true;
        if (a == QLatin1String("--"))
            return false;
        // An option written with '=' carries its value in the same word, so the word after it must
        // still be examined.
        if (a.startsWith(QLatin1String("--")) && !a.contains(QLatin1Char('='))) {
            const OptionEntry *o = findOption(command, a.mid(2));
            // An unknown option gives a null entry; nothing is skipped then, and a --help behind
            // it is still found.
            if (o && o->takesValue())
                ++i; // its value
        }
    }
    return false;
}

// The gm:: is needed: without it the call would find this function itself and recurse without end.
QStringList artNames() { return gm::artNames(); }

// Expects the caller to have written up to column `indent` already, so the first line gets no
// indentation and only the following ones do. Runs of spaces between words shrink to one.
QString wrapText(const QString &text, int width, int indent)
{
    QString out;
    const QStringList paragraphs = text.split(QStringLiteral("\n\n"));
    for (int p = 0; p < paragraphs.size(); ++p) {
        // Paragraphs stay apart by an empty line, and each new one starts again at the
        // indentation.
        if (p > 0)
            out += QStringLiteral("\n\n") + QString(indent, QLatin1Char(' '));
        int column = indent;
        bool lineStart = true;
        for (const QString &word : paragraphs[p].split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // The 1 counts the space before the word. At width 79 and column 70 a word of 8
            // characters still fits (79), while one of 9 goes to the next line. A word longer than
            // the line is not broken: at the start of a line it is written whatever its length.
            if (!lineStart && column + 1 + word.size() > width) {
                out += QLatin1Char('\n') + QString(indent, QLatin1Char(' '));
                column = indent;
                lineStart = true;
            }
            if (!lineStart) {
                out += QLatin1Char(' ');
                ++column;
            }
            out += word;
            column += int(word.size());
            lineStart = false;
        }
    }
    return out;
}

// Puts usage line, summary, description and options together in that order. The sentences about
// arts and repetition are added from the entry's fields, so help texts in the table should not
// contain them as well.
QString commandHelpText(const CommandEntry &c)
{
    QString out = QStringLiteral("Usage: glyphmesh-cli %1 %2\n\n").arg(QLatin1String(c.name), QLatin1String(c.synopsis));
    // Summaries are stored in lower case without a full stop, as the command list and the
    // completions show them. Here "write the factory project" becomes "Write the factory project."
    out += wrapText(QStringLiteral("%1.").arg(QString::fromUtf8(c.summary).replace(0, 1, QString::fromUtf8(c.summary).left(1).toUpper())), 79, 0);
    out += QStringLiteral("\n\n") + wrapText(QString::fromUtf8(c.description), 79, 0) + QLatin1Char('\n');
    if (!c.options.empty()) {
        out += QStringLiteral("\nOptions:\n");
        for (const OptionEntry &o : c.options) {
            QString help = QString::fromUtf8(o.help);
            // Only the option named art has its words spelled out. For other word lists the label
            // or the help text has to name the choices.
            if (o.complete == Complete::Words && QLatin1String(o.name) == QLatin1String("art"))
                help += QStringLiteral(" One of: %1.").arg(shellWords(o).split(QLatin1Char(' ')).join(QStringLiteral(", ")));
            if (*o.arts)
                help += QStringLiteral(" For --art %1.").arg(artsOf(o));
            if (o.repeatable)
                help += QStringLiteral(" May be given more than once.");
            const QString label = QStringLiteral("  ") + optionLabel(o);
            // The label counts with its two leading spaces. "  --seed N" has 10 characters and is
            // padded to 24 with the help beside it; "  --ansi[=none|16|256|truecolor]" has 32 and
            // gets a line of its own. The strict comparison leaves at least one space before the
            // help.
            if (label.size() < 24)
                out += label.leftJustified(24) + wrapText(help, 79, 24) + QLatin1Char('\n');
            else
                out += label + QLatin1Char('\n') + QString(24, QLatin1Char(' ')) + wrapText(help, 79, 24) + QLatin1Char('\n');
        }
    }
    // Written by hand because help is not an option of the table; asksForHelp recognises both
    // spellings itself.
    out += QStringLiteral("  -h, --help              Shows this help.\n");
    return out;
}

// Shows every command with synopsis and summary but no options. The general options and the exit
// codes at the end are fixed text, so a new one has to be added there as well as in manualPage.
QString usageText()
{
    QString out = QStringLiteral("Usage: glyphmesh-cli COMMAND [OPTIONS]\n\nCommands:\n");
    for (const CommandEntry &c : commandTable()) {
        out += QStringLiteral("  %1 %2\n").arg(QLatin1String(c.name), QLatin1String(c.synopsis));
        out += QStringLiteral("      %1\n").arg(QString::fromUtf8(c.summary));
    }
    out += QStringLiteral(
        "\nRun 'glyphmesh-cli COMMAND --help' for the options of a command.\n"
        "KEY is a project key (Val057) or a control name (FontSizeBar); 'glyphmesh-cli params' lists them.\n"
        "Options: -h, --help, --version\n"
        "Exit codes: 0 success, 1 failure, 2 usage error.\n");
    return out;
}

// Writes roff source. Texts from the table go through roff() piece by piece, while the fixed parts
// contain real requests and are escaped by hand. Placeholders are filled in each piece before it
// is appended, so help text already on the page is not searched for them.
QString manualPage()
{
    QString m;
    m += QStringLiteral(".TH GLYPHMESH\\-CLI 1 \"\" \"Glyphmesh %1\" \"User Commands\"\n").arg(QLatin1String(GM_VERSION));
    m += QStringLiteral(".SH NAME\nglyphmesh\\-cli \\- turn pictures into character art from the command line\n");
    m += QStringLiteral(".SH SYNOPSIS\n");
    // The .br ends the line after each synopsis; without it the formatter would run the commands
    // together into one paragraph.
    for (const CommandEntry &c : commandTable())
        m += QStringLiteral(".B glyphmesh\\-cli %1\n%2\n.br\n").arg(roff(QLatin1String(c.name)), roff(QLatin1String(c.synopsis)));
    m += QStringLiteral(".B glyphmesh\\-cli\n\\-\\-help | \\-\\-version\n");
    m += QStringLiteral(".SH DESCRIPTION\n"
                        "The command\\-line tool of Glyphmesh renders pictures as text mosaics, ASCII art, word art, "
                        "text art, drawn lines, expander drawings and crazy characters, writes them as pictures, "
                        "text, HTML, metafiles, PDF and SVG, and turns movies into character\\-art movies. It writes "
                        "only the files its command line names, and each of them only when the whole run succeeds.\n");
    m += QStringLiteral(".SH COMMANDS\n");
    for (const CommandEntry &c : commandTable()) {
        // The quotes make name and synopsis a single heading argument, so a synopsis must not
        // contain a double quote.
        m += QStringLiteral(".SS \"%1 %2\"\n").arg(roff(QLatin1String(c.name)), roff(QLatin1String(c.synopsis)));
        const QStringList paragraphs = QString::fromUtf8(c.description).split(QStringLiteral("\n\n"));
        // The section heading already starts the first paragraph, so only the later ones need a
        // .PP.
        for (int i = 0; i < paragraphs.size(); ++i)
            m += (i ? QStringLiteral(".PP\n") : QString()) + roff(paragraphs[i]) + QLatin1Char('\n');
        for (const OptionEntry &o : c.options) {
            m += QStringLiteral(".TP\n.B \\-\\-%1").arg(roff(QLatin1String(o.name)));
            // The format writes its own space before the value, so the one valueOf puts in front
            // is trimmed.
            if (*o.value)
                m += QStringLiteral(" \"%1\"").arg(roff(valueOf(o).trimmed()));
            m += QLatin1Char('\n') + roff(QString::fromUtf8(o.help));
            // This continues the line of the help text. At the start of a line the leading space
            // would make the formatter break the paragraph.
            if (*o.arts)
                m += roff(QStringLiteral(" For --art %1.").arg(artsOf(o)));
            if (o.repeatable)
                m += QStringLiteral(" May be given more than once.");
            m += QLatin1Char('\n');
        }
    }
    // Not passed through roff(), which would turn the requests at the line starts into visible
    // text. Any minus sign or backslash added here has to be escaped by hand.
    m += QStringLiteral(
        ".SH OPTIONS\n"
        ".TP\n.B \\-h, \\-\\-help\nShows the help of the tool, or after a command that command's help.\n"
        ".TP\n.B \\-\\-version\nShows the version.\n"
        ".SH EXIT STATUS\n"
        "0 when everything was done, 1 on a failure (the message is on standard error), 2 on a usage error.\n"
        ".SH ENVIRONMENT\n"
        ".TP\n.B GLYPHMESH_HOME\nThe folder the program's own folders (Projects, Pictures) are under.\n"
        ".TP\n.B COLORTERM\n\"truecolor\" or \"24bit\" makes \\-\\-ansi write 24\\-bit colour.\n"
        ".TP\n.B COLUMNS\nThe terminal's width when the terminal does not say it.\n"
        ".SH EXAMPLES\n"
        ".nf\n"
        "glyphmesh\\-cli render \\-\\-art ascii \\-\\-picture photo.jpg \\-\\-ansi \\-\\-text\\-out \\-\n"
        "echo Hello | glyphmesh\\-cli render \\-\\-art text \\-\\-text \\- \\-\\-text\\-out \\-\n"
        "glyphmesh\\-cli render \\-\\-art mosaic \\-\\-picture photo.jpg \\-\\-text words.txt \\-\\-out mosaic.png\n"
        "glyphmesh\\-cli params \\-\\-art ascii\n"
        ".fi\n"
        ".SH FILES\n"
        "Example pictures and texts: share/glyphmesh/examples under the installation prefix.\n");
    return m;
}

// Generates one shell function that decides in three steps: the first word completes to a command,
// a word behind an option with a value completes as that value, and everything else completes to
// the command's argument or its options. Each step that matches returns, so the order of the
// generated parts matters.
QString bashCompletion()
{
    QString s = QStringLiteral("# bash completion for glyphmesh-cli\n_glyphmesh_cli()\n{\n"
                               "    local cur prev cmd i\n"
                               "    cur=\"${COMP_WORDS[COMP_CWORD]}\"\n"
                               "    prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n"
                               "    cmd=\"${COMP_WORDS[1]}\"\n"
                               "    if [ \"$COMP_CWORD\" -eq 1 ]; then\n");
    QStringList names;
    for (const CommandEntry &c : commandTable())
        names << QLatin1String(c.name);
    // The names sit between single quotes and are split at spaces by compgen, so a command name
    // can contain neither.
    s += QStringLiteral("        COMPREPLY=($(compgen -W '%1 --help --version' -- \"$cur\"))\n        return\n    fi\n")
             .arg(names.join(QLatin1Char(' ')));
    s += QStringLiteral("    case \"$cmd\" in\n");
    for (const CommandEntry &c : commandTable()) {
        // Opens an inner case on the word before the cursor; the loop below adds a branch for each
        // option that takes a value.
        s += QStringLiteral("    %1)\n        case \"$prev\" in\n").arg(QLatin1String(c.name));
        QStringList options;
        for (const OptionEntry &o : c.options) {
            options << QStringLiteral("--") + QLatin1String(o.name);
            // A flag gets no branch. After "--mute" the script falls through to the option list,
            // so "--o" still completes to --out.
            if (!o.takesValue())
                continue;
            s += QStringLiteral("        --%1)\n").arg(QLatin1String(o.name));
            switch (o.complete) {
            case Complete::File:
                // Marking the results as file names lets bash add the slash behind folders and
                // quote spaces. Errors of compopt are discarded, and the candidates remain without
                // that treatment.
                s += QStringLiteral("            COMPREPLY=($(compgen -f -- \"$cur\")); compopt -o filenames 2>/dev/null; return ;;\n");
                break;
            case Complete::Folder:
                s += QStringLiteral("            COMPREPLY=($(compgen -d -- \"$cur\")); compopt -o filenames 2>/dev/null; return ;;\n");
                break;
            case Complete::Words:
                // The words are inserted without escaping, so a list in the table must not contain
                // a single quote.
                s += QStringLiteral("            COMPREPLY=($(compgen -W '%1' -- \"$cur\")); return ;;\n").arg(shellWords(o));
                break;
            // The plain return offers nothing, which keeps option names from being suggested where
            // a number or a text is expected.
            case Complete::Nothing:
                s += QStringLiteral("            return ;;\n");
                break;
            }
        }
        s += QStringLiteral("        esac\n");
        options << QStringLiteral("--help");
        // Comes behind the inner case, so the value of an option is never completed as the
        // argument. A word that starts with '-' passes on to the options below.
        if (*c.argument)
            s += QStringLiteral("        if [[ \"$cur\" != -* ]]; then COMPREPLY=($(compgen %1 -- \"$cur\")); compopt -o filenames 2>/dev/null; return; fi\n")
                     .arg(c.argumentComplete == Complete::Folder ? QStringLiteral("-d") : QStringLiteral("-f"));
        s += QStringLiteral("        COMPREPLY=($(compgen -W '%1' -- \"$cur\"))\n        ;;\n").arg(options.join(QLatin1Char(' ')));
    }
    s += QStringLiteral("    esac\n}\ncomplete -F _glyphmesh_cli glyphmesh-cli\n");
    return s;
}

// Generates a function that describes the commands at the second word and otherwise hands one
// specification per option to _arguments. The specifications are joined by trailing backslashes
// into a single shell command, so nothing may come between them.
QString zshCompletion()
{
    QString s = QStringLiteral("#compdef glyphmesh-cli\n# zsh completion for glyphmesh-cli\n\n_glyphmesh_cli() {\n"
                               "  local -a commands\n  commands=(\n");
    // _describe splits each entry at its first colon into the name and the description shown
    // beside it.
    for (const CommandEntry &c : commandTable())
        s += QStringLiteral("    %1\n").arg(singleQuoted(QStringLiteral("%1:%2").arg(QLatin1String(c.name), QString::fromUtf8(c.summary))));
    // The command is read before the shift drops the program's name. CURRENT is lowered by one
    // with it, so that _arguments sees the command as word 0 of its line and counts the positional
    // argument as number 1.
    s += QStringLiteral("  )\n"
                        "  if (( CURRENT == 2 )); then\n"
                        "    _describe -t commands 'glyphmesh-cli command' commands\n"
                        "    _arguments '--help[show the help]' '--version[show the version]'\n"
                        "    return\n"
                        "  fi\n"
                        "  local cmd=$words[2]\n"
                        "  shift words; (( CURRENT-- ))\n"
                        "  case $cmd in\n");
    for (const CommandEntry &c : commandTable()) {
        s += QStringLiteral("    %1)\n      _arguments -s \\\n").arg(QLatin1String(c.name));
        for (const OptionEntry &o : c.options) {
            QString help = firstSentence(o.help);
            // In a specification the brackets enclose the description and colons separate the
            // parts, so those in the help text are escaped.
            help.replace(QLatin1Char('['), QStringLiteral("\\[")).replace(QLatin1Char(']'), QStringLiteral("\\]")).replace(QLatin1Char(':'), QStringLiteral("\\:"));
            // The leading star allows the option again after its first use; without it zsh stops
            // offering an option that is already on the line.
            QString entry = (o.repeatable ? QStringLiteral("*--") : QStringLiteral("--")) + QLatin1String(o.name);
            if (o.optionalValue())
                entry += QStringLiteral("=-");
            entry += QStringLiteral("[%1]").arg(help);
            if (o.takesValue() || o.optionalValue()) {
                // Strips the notation from the value: "[=none|16|256|truecolor]" becomes
                // "none|16|256|truecolor".
                const QString what = QString::fromLatin1(o.value).remove(QLatin1Char('[')).remove(QLatin1Char(']')).remove(QLatin1Char('='));
                QString action;
                switch (o.complete) {
                case Complete::File: action = QStringLiteral("_files"); break;
                case Complete::Folder: action = QStringLiteral("_files -/"); break;
                case Complete::Words: action = QStringLiteral("(%1)").arg(shellWords(o)); break;
                case Complete::Nothing:
                    // For an optional value the choices come from the value text itself, giving
                    // "(none 16 256 truecolor)". The single space in the other case is zsh's way
                    // to say that a value is needed but cannot be suggested.
                    action = o.optionalValue() ? QStringLiteral("(%1)").arg(what.split(QLatin1Char('|')).join(QLatin1Char(' '))) : QStringLiteral(" ");
                    break;
                }
                entry += QStringLiteral(":%1:%2").arg(what.toLower(), action);
            }
            // Quoting comes last and covers the whole specification, since help texts contain
            // apostrophes, as in "the picture's shape".
            s += QStringLiteral("        %1 \\\n").arg(singleQuoted(entry));
        }
        // A leading "1:" describes the first positional argument: "1:file:_files" for FILE, with
        // "_files -/" limiting it to folders.
        if (*c.argument)
            s += QStringLiteral("        %1 \\\n").arg(singleQuoted(QStringLiteral("1:%1:%2").arg(QString::fromLatin1(c.argument).toLower(),
                                                                                          c.argumentComplete == Complete::Folder ? QStringLiteral("_files -/") : QStringLiteral("_files"))));
        // This line carries no trailing backslash and so ends the _arguments call; it has to stay
        // last. "(- *)" stops every other suggestion once help is on the line.
        s += QStringLiteral("        '(- *)'{-h,--help}'[show the help of the command]'\n      ;;\n");
    }
    s += QStringLiteral("  esac\n}\n\n_glyphmesh_cli \"$@\"\n");
    return s;
}

// Generates independent complete lines rather than a function. Each carries a condition, either
// that no command has been typed yet or that a certain one has, and fish combines the lines that
// hold.
QString fishCompletion()
{
    QString s = QStringLiteral("# fish completion for glyphmesh-cli\n");
    QStringList names;
    for (const CommandEntry &c : commandTable())
        names << QLatin1String(c.name);
    // Turns file suggestions off for the whole program; the options and arguments that name files
    // switch them on again with -F.
    s += QStringLiteral("complete -c glyphmesh-cli -f\n");
    s += QStringLiteral("complete -c glyphmesh-cli -n '__fish_use_subcommand' -l help -s h -d 'show the help'\n");
    s += QStringLiteral("complete -c glyphmesh-cli -n '__fish_use_subcommand' -l version -d 'show the version'\n");
    for (const CommandEntry &c : commandTable()) {
        s += QStringLiteral("complete -c glyphmesh-cli -n '__fish_use_subcommand' -a %1 -d %2\n")
                 .arg(QLatin1String(c.name), singleQuoted(QString::fromUtf8(c.summary)));
        // Limits a line to one command, so options with the same name in different commands keep
        // their own help and completion.
        const QString when = QStringLiteral("-n '__fish_seen_subcommand_from %1'").arg(QLatin1String(c.name));
        for (const OptionEntry &o : c.options) {
            QString line = QStringLiteral("complete -c glyphmesh-cli %1 -l %2").arg(when, QLatin1String(o.name));
            if (o.takesValue()) {
                // -r says that a value must follow and -x says the same while excluding files. A
                // word list with -x therefore offers only its own words, and an option with
                // nothing to suggest stays silent.
                switch (o.complete) {
                case Complete::File: line += QStringLiteral(" -r -F"); break;
                case Complete::Folder: line += QStringLiteral(" -r -a '(__fish_complete_directories)'"); break;
                case Complete::Words: line += QStringLiteral(" -x -a %1").arg(singleQuoted(shellWords(o))); break;
                case Complete::Nothing: line += QStringLiteral(" -x"); break;
                }
            }
            // Only the first sentence is used, because fish shows the description on one line
            // beside the option.
            line += QStringLiteral(" -d %1\n").arg(singleQuoted(firstSentence(o.help)));
            s += line;
        }
        s += QStringLiteral("complete -c glyphmesh-cli %1 -l help -s h -d 'show the help of the command'\n").arg(when);
        // Allows files again for the command's positional argument. A folder argument is handled
        // the same way here, so files are offered for it too.
        if (*c.argument)
            s += QStringLiteral("complete -c glyphmesh-cli %1 -F\n").arg(when);
    }
    return s;
}

} // namespace gm::cli
