#pragma once
// A main window on a private home, past its first activation, with the art
// types' start commands installed; errors and informations are collected
// instead of shown.

#include "support/TestHome.h"

#include "app/canvas/LayeredCanvas.h"
#include "app/views/ArtStarts.h"
#include "app/frame/MainWindow.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QTest>

#include <memory>
#include <vector>

class ArtWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<gm::app::MainWindow>();
        window->showError = [this](const QString &m) { errors << m; };
        window->showInfo = [this](const QString &m) { infos << m; };
        window->askYesNo = [](const QString &) { return true; };
        // Unsaved work is let go unless a test answers otherwise.
        window->askUnsavedWork = [this](const QString &question) {
            unsavedQuestions << question;
            return unsavedAnswer;
        };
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

    // Drags the left button over a layered canvas through picture points.
    static void drag(gm::app::LayeredCanvas *canvas, const std::vector<QPoint> &picturePoints,
                     Qt::KeyboardModifiers mods = {})
    {
        QWidget *vp = canvas->viewport();
        const auto toView = [canvas](QPoint p) {
            const QPointF v = canvas->imageOrigin() + QPointF(p) * canvas->scale();
            return v.toPoint();
        };
        QTest::mousePress(vp, Qt::LeftButton, mods, toView(picturePoints.front()));
        for (size_t i = 1; i < picturePoints.size(); ++i) {
            const QPoint a = picturePoints[i - 1], b = picturePoints[i];
            for (int s = 1; s <= 10; ++s)
                QTest::mouseMove(vp, toView(a + (b - a) * s / 10));
        }
        QTest::mouseRelease(vp, Qt::LeftButton, mods, toView(picturePoints.back()));
    }

    gmtest::TestHome home;
    std::unique_ptr<gm::app::MainWindow> window;
    QStringList errors;
    QStringList infos;
    QStringList unsavedQuestions;
    gm::app::MainWindow::UnsavedAnswer unsavedAnswer = gm::app::MainWindow::UnsavedAnswer::Discard;
};
