#pragma once
// Which control shows which text of the language table. The windows give their
// widgets object names equal to these control names and walk the tables after
// every language load: each control gets its text (decorated as its role says)
// and its hint.

#include "lang/LanguageTable.h"

#include <QStringList>

#include <span>

namespace gm {

// The window a control belongs to.
enum class LangWindow {
    Main,         // the main window and the "Controls and Settings" panels it docks
    Popup,        // the progress / PDF divisions pop-up window
    PrintOptions, // the print options window
};

// How the text is put on the control.
enum class ControlTextRole {
    Caption,          // button, label, check box, radio button or panel caption
    EditText,         // the text of an edit box
    MenuItem,         // a menu item's caption
    TabTitle,         // the title of a tab page
    GroupTitle,       // a group box title, as it stands
    PaddedGroupTitle, // a group box title with one blank before and after
    ValueLabel,       // a label that shows a value: the text plus a placeholder
                      // (suffix) until its handler writes the real value
    LetterSpaced,     // the text with every character followed by one blank
};

struct ControlText {
    LangWindow window;
    const char *control; // object name
    LangSection section;
    int key;
    ControlTextRole role;
    const char *suffix; // placeholder of a ValueLabel (": 0"), else nullptr
};

struct ControlTooltip {
    LangWindow window;
    const char *control;
    int key; // tooltip number
};

// Every control that shows a language text, in key order. A control name is
// unique within its window.
std::span<const ControlText> controlTexts();
// Every control that has a hint. A control name is unique within its window.
std::span<const ControlTooltip> controlTooltips();

// The finished text for one control: padded, letter-spaced or followed by its
// placeholder as the role says.
QString controlText(const LanguageTable &table, const ControlText &entry);

// Interface-text keys of the list items: the text mosaic's match engines
// ("Luminance", "Dynamic", "Fixed", "Density mask") and the expander presets
// ("None", "Seaweed", "Beads", "Cherries", "Sausages", "Random"). The first
// item is selected after a language load.
std::span<const int> matchBoxItems();
std::span<const int> expPresetItems();

// The interface texts of a list of keys, in order.
QStringList interfaceTexts(const LanguageTable &table, std::span<const int> keys);

} // namespace gm
