#pragma once
// The window's commands that draw the result again: "Save as metafile",
// "Save as Acrobat file" (with the page grid asked in the pop-up window),
// "Save as SVG" and "Print" (through the print options window). The writing
// runs off the user-interface thread on a copy of the placed characters.

#include "output/Exporter.h"

#include <QObject>
#include <QPointer>
#include <QThread>

#include <functional>

class QAction;
class QMenu;


namespace gm::app {

class AppHost;
class PrintOptionsWindow;

class ExportCommands : public QObject
{
    Q_OBJECT
public:
    // Takes over the File menu's metafile, PDF and print items of the window
    // and adds "Save as SVG" after them.
    explicit ExportCommands(AppHost &window);
    ~ExportCommands() override;

    // File > Save picture: the result in the format of the filter chosen,
    // written off the user-interface thread.
    void savePicture();
    void saveAsMetafile();
    void saveAsPdf();
    // The divisions panel's "Apply": asks for the file and writes the pages.
    void createPdf(int across, int down);
    void saveAsSvg();
    // The File menu entry of a drawing format: the metafile and the PDF as
    // above, any other asked for a file and written.
    void saveAsDrawing(const Exporter &format);
    void print();

    // The File menu's entries of the drawing formats, one per drawing format
    // of the exporter registry (disabled until the commands take them).
    static void addDrawingMenuItems(QMenu *menu);
    struct DrawingMenuItem {
        QString control; // the action's control name
        QString text;    // its caption before the language's
    };
    static DrawingMenuItem drawingMenuItem(const Exporter &format);
    // A drawing format's save-dialog filters in the user's language: the
    // registry's own filter and all files when the language has no text for it.
    static QString dialogFilters(const Exporter &format);

    // The art-kind name of the docked panel ("Text mosaic"; empty for Tools
    // and Preferences), as the confirmation questions show it.
    QString artKindName() const;
    // What the drawing formats get from the window now.
    ExportSource currentSource() const;
    // A file is being written (an export or Save picture: one at a time).
    bool busy() const;

    PrintOptionsWindow *printOptions() const { return m_printOptions; }

    // Hooks (tests replace them): the save dialog and opening a written file.
    std::function<QString(const QString &filter, const QString &folder)> askSaveFile;
    std::function<void(const QString &path)> openFile;
    // Runs on the writer's thread before its first step (tests hold the
    // writer there to press Cancel while it is known to be busy).
    std::function<void()> beforeWriting;

Q_SIGNALS:
    // A write ended: the file written (empty on failure) and the error text.
    void exportFinished(const QString &path, const QString &error);

private:
    static QString dialogFilters(const QString &formatName);
    // Checks that there is something to draw; reports it when not.
    bool haveResult(ExportSource *source) const;
    void startWrite(const QString &format, const QString &path, ExportSource source, bool openWhenDone);

    AppHost &m_window;
    PrintOptionsWindow *m_printOptions = nullptr;
};

// Creates the commands for the window (once); they live as its child.
ExportCommands *installExportCommands(AppHost &window);

} // namespace gm::app
