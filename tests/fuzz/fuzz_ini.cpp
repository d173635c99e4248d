// INI files with the rules of projects, settings and language files: any
// bytes are read without harm, and what is read survives being written and
// read again unchanged.
#include "FuzzSupport.h"

#include "core/AppSettings.h"
#include "core/IniFile.h"
#include "core/ProjectFile.h"
#include "core/ProjectParameters.h"
#include "lang/LanguageTable.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    gmfuzz::startQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));

    // The INI layer: rewriting keeps a file as it is.
    const gm::IniFile ini = gm::IniFile::fromText(gm::IniFile::decode(bytes));
    const QString text = ini.toText();
    const gm::IniFile again = gm::IniFile::fromText(text);
    FUZZ_CHECK(again.toText() == text);
    for (const QString &section : ini.sections())
        for (const QString &key : ini.keys(section))
            FUZZ_CHECK(ini.value(section, key) == again.value(section, key));

    static const QString in = gmfuzz::scratchPath(QStringLiteral(".in"));
    static const QString out = gmfuzz::scratchPath(QStringLiteral(".out"));
    if (!gmfuzz::writeScratch(in, data, size))
        return 0;

    // A project: values clamped into their ranges; what is written reads back the same.
    gm::ProjectParameters project;
    QString error;
    QStringList notes;
    if (gm::readProjectFile(in, &project, &error, &notes)) {
        // A project file keeps the lines of the file it replaces: start afresh.
        QFile::remove(out);
        FUZZ_CHECK(gm::writeProjectFile(out, project, &error));
        gm::ProjectParameters back;
        FUZZ_CHECK(gm::readProjectFile(out, &back, &error));
        FUZZ_CHECK(back == project);
    }

    // The settings file.
    const gm::AppSettings settings = gm::AppSettings::read(in);
    QFile::remove(out);
    FUZZ_CHECK(settings.write(out, &error));
    gm::AppSettings back = gm::AppSettings::read(out);
    // Keys that are read but never written.
    back.diagnosticMode = settings.diagnosticMode;
    back.showVideo = settings.showVideo;
    back.useVisualStyles = settings.useVisualStyles;
    back.visualStyle = settings.visualStyle;
    back.fileExisted = settings.fileExisted;
    FUZZ_CHECK(back == settings);

    // A language file.
    gm::LanguageTable table;
    if (table.load(in, &error)) {
        gm::LanguageTable reread;
        const QByteArray content = table.toFileContent();
        FUZZ_CHECK(gmfuzz::writeScratch(out, reinterpret_cast<const uint8_t *>(content.constData()),
                                        size_t(content.size())));
        FUZZ_CHECK(reread.load(out, &error));
        for (int sec = 0; sec < gm::LanguageTable::kSectionCount; ++sec)
            for (int key = 1; key <= gm::LanguageTable::kKeyCount; ++key) {
                const auto section = static_cast<gm::LangSection>(sec);
                if (table.text(section, key) != reread.text(section, key))
                    std::fprintf(stderr, "language [%d] %d: \"%s\" reads back as \"%s\"\n", sec, key,
                                 qPrintable(table.text(section, key)), qPrintable(reread.text(section, key)));
            }
        FUZZ_CHECK(reread == table);
    }
    return 0;
}
