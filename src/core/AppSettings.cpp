/*
 * Moves the program's preferences between an AppSettings value and the "Settings" section of an
 * INI file. Reading starts from the struct's own defaults and passes each one as the fallback for
 * its key, so the defaults are stated once, in the header. Both writers load the file first,
 * change their own keys in memory and save the whole, which keeps the other entries; they stop
 * before saving when an existing file can't be read.
 */
#include "core/AppSettings.h"

#include "core/IniFile.h"

#include "base/ThreadBudget.h"

namespace gm {

namespace {

const QString kSection = QStringLiteral("Settings");

// Surrounding blanks are dropped and the rest must be one decimal int: " 300 " gives 300, while
// "300dpi", an empty or missing value, or a number too large for int gives the fallback.
int readInt(const IniFile &ini, const QString &key, int fallback)
{
    bool ok = false;
    const int v = ini.value(kSection, key, QString()).trimmed().toInt(&ok, 10);
    return ok ? v : fallback;
}

// Any number but 0 counts as on, so "2" and "-1" are true; the word "true" is not a number and
// gives the fallback.
bool readBool(const IniFile &ini, const QString &key, bool fallback)
{
    return readInt(ini, key, fallback ? 1 : 0) != 0;
}

QString boolText(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

} // namespace

AppSettings AppSettings::read(const QString &path)
{
    AppSettings s;
    IniFile ini;
    // No message is asked for: a file that fails to load, for whatever reason, leaves the defaults
    // standing and fileExisted false.
    s.fileExisted = ini.load(path, nullptr);
    if (!s.fileExisted)
        return s;
    s.language = ini.value(kSection, QStringLiteral("Language"), s.language);
    s.printDpi = readInt(ini, QStringLiteral("PrintDPI"), s.printDpi);
    s.autoUpdate = readBool(ini, QStringLiteral("AutoUpdate"), s.autoUpdate);
    s.autoSave = readBool(ini, QStringLiteral("AutoSave"), s.autoSave);
    s.loadAtStart = readBool(ini, QStringLiteral("LoadAtStart"), s.loadAtStart);
    s.useHighDpi = readBool(ini, QStringLiteral("UseHighDPI"), s.useHighDpi);
    s.highQPreview = readBool(ini, QStringLiteral("HighQPreview"), s.highQPreview);
    s.livePreview = readBool(ini, QStringLiteral("LivePreview"), s.livePreview);
    s.threads = readInt(ini, QStringLiteral("Threads"), s.threads);
    // An out-of-range count is not clamped to the nearest limit: -1 and kMaxThreadBudget + 1 both
    // become 0, the automatic budget.
    if (s.threads < 0 || s.threads > kMaxThreadBudget)
        s.threads = 0;
    s.metric = readBool(ini, QStringLiteral("Metric"), s.metric);
    s.diagnosticMode = readBool(ini, QStringLiteral("Trellwisp"), s.diagnosticMode);
    s.showVideo = readBool(ini, QStringLiteral("ShowVideo"), s.showVideo);
    s.useVisualStyles = readBool(ini, QStringLiteral("UseVisualStyles"), s.useVisualStyles);
    s.visualStyle = ini.value(kSection, QStringLiteral("VisualStyle"), s.visualStyle);
    return s;
}

namespace {

// Reads the settings file before some of its values are rewritten; a
// missing file reads as empty. False (with the message) when the file is
// there but cannot be read: rewriting it would lose what is in it.
bool loadForRewrite(IniFile &ini, const QString &path, QString *errorMessage)
{
    bool missing = false;
    QString loadError;
    if (!ini.load(path, &loadError, &missing) && !missing) {
        if (errorMessage)
            *errorMessage = loadError;
        return false;
    }
    return true;
}

} // namespace

bool AppSettings::write(const QString &path, QString *errorMessage) const
{
    IniFile ini;
    if (!loadForRewrite(ini, path, errorMessage))
        return false;
    ini.setValue(kSection, QStringLiteral("Language"), language);
    ini.setValue(kSection, QStringLiteral("PrintDPI"), QString::number(printDpi));
    ini.setValue(kSection, QStringLiteral("Metric"), boolText(metric));
    ini.setValue(kSection, QStringLiteral("AutoUpdate"), boolText(autoUpdate));
    ini.setValue(kSection, QStringLiteral("AutoSave"), boolText(autoSave));
    ini.setValue(kSection, QStringLiteral("LoadAtStart"), boolText(loadAtStart));
    ini.setValue(kSection, QStringLiteral("UseHighDPI"), boolText(useHighDpi));
    ini.setValue(kSection, QStringLiteral("HighQPreview"), boolText(highQPreview));
    ini.setValue(kSection, QStringLiteral("LivePreview"), boolText(livePreview));
    ini.setValue(kSection, QStringLiteral("Threads"), QString::number(threads));
    ini.setValue(kSection, QStringLiteral("UseVisualStyles"), QStringLiteral("1"));
    return ini.save(path, errorMessage);
}

// Static because it needs no settings value: the other keys stay as the file has them, even where
// the running program's values differ by now.
bool AppSettings::writeVisualStyle(const QString &path, const QString &style, QString *errorMessage)
{
    IniFile ini;
    if (!loadForRewrite(ini, path, errorMessage))
        return false;
    ini.setValue(kSection, QStringLiteral("VisualStyle"), style);
    return ini.save(path, errorMessage);
}

} // namespace gm
