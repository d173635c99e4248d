#pragma once
// A main window on a private home, past its first activation, with the art
// types' start commands installed; errors and informations are collected
// instead of shown.

#include "support/TestHome.h"

#include "app/views/ArtStarts.h"
#include "app/frame/MainWindow.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>

class ArtWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<gm::app::MainWindow>();
        window->showError = [this](const QString &m) { errors << m; };
        window->showInfo = [this](const QString &m) { infos << m; };
        window->askYesNo = [](const QString &) { return true; };
        window->show();
        window->firstActivation();
        gm::app::installArtStarts(*window);
    }
    void TearDown() override
    {
        window->render().requestStop();
        window->render().waitForIdle(60000);
        window.reset();
    }

    gmtest::TestHome home;
    std::unique_ptr<gm::app::MainWindow> window;
    QStringList errors;
    QStringList infos;
};
