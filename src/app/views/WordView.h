#pragma once
// The word art's view: its start command and the preview of the dark places
// in the word panel.

#include "app/views/ArtView.h"

namespace gm::app {

class WordView : public ScalableArtView
{
    Q_OBJECT
public:
    explicit WordView(AppHost &window);

    void installStart() override;
    // "Create Word Art".
    void start();
    // The preview-sized picture as the grey map the render will search for
    // dark places, fitted into WordArtVw.
    void showPreview();
};

} // namespace gm::app
