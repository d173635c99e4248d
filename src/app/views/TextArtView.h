#pragma once
// The text art's view. Text art is cheap: it renders on the user-interface
// thread at every change of its text or settings, so it has no start command.

#include "app/views/ArtView.h"

namespace gm::app {

class TextArtView : public ScalableArtView
{
    Q_OBJECT
public:
    explicit TextArtView(AppHost &window);

    void installStart() override;
    // Renders now; true when a picture and its lines were made.
    bool renderNow();
    // The "Open in notepad" and "Open in browser" buttons: a fresh run whose
    // text or HTML lines are written and opened. An oversize or refused run
    // opens nothing.
    void openResult(bool html);
};

} // namespace gm::app
