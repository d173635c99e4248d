#pragma once
// The ASCII art's view and its start command.

#include "app/views/ArtView.h"

namespace gm::app {

class AsciiView : public ScalableArtView
{
    Q_OBJECT
public:
    explicit AsciiView(AppHost &window);

    void installStart() override;
    // "Create ASCII Art".
    void start();
};

} // namespace gm::app
