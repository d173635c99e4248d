#pragma once
// The text content window: the source text for reading and editing, with its
// line and character counts, "Update" (use the edited text) and "Save" (write
// it over its file, after a question that the main window asks).

#include <QDialog>
#include <QStringList>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace gm::app {

class TextWindow : public QDialog
{
    Q_OBJECT
public:
    explicit TextWindow(QWidget *parent = nullptr);

    void showText(const QStringList &lines, int lineCount, long long charCount);
    // The edit box split into lines at line breaks.
    QStringList editedLines() const;
    void retranslate();

    QPlainTextEdit *editor() const { return m_edit; }
    QPushButton *updateButton() const { return m_update; }
    QPushButton *saveButton() const { return m_save; }

Q_SIGNALS:
    void updateRequested(const QStringList &lines);
    void saveRequested(const QStringList &lines);

private:
    QPlainTextEdit *m_edit = nullptr;
    QLabel *m_stat1 = nullptr;
    QLabel *m_stat2 = nullptr;
    QPushButton *m_update = nullptr;
    QPushButton *m_save = nullptr;
    int m_lines = 0;
    long long m_chars = 0;
};

} // namespace gm::app
