#pragma once
// Work that quitting would lose, by art type: a result not saved, or a
// drawing of crazy characters, draw lines or the expander changed since its
// save; and the question asked about it at quit.

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <span>

class QWidget;

namespace gm::app {

class ArtView;

class UnsavedWork
{
public:
    enum class Answer { Save, Discard, Cancel };

    void mark(int artMode);
    void clear(int artMode);
    bool holds(int artMode) const;
    // The views among `views` whose work is unsaved (with a result to save).
    QList<ArtView *> views(std::span<ArtView *const> views) const;

    // "Save the work of …?", naming the art types by their tabs' captions;
    // `then` ends it (at quit: "Save it before quitting?").
    static QString question(const QStringList &names);
    static QString question(const QStringList &names, const QString &then);
    // The question in a message box over `parent` (Save, Discard, Cancel).
    static Answer ask(QWidget *parent, const QString &question);

private:
    uint32_t m_arts = 0; // bit per art mode
};

} // namespace gm::app
