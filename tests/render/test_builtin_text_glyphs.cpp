// The built-in emergency text greets in many scripts; every letter of it must
// find a face, or the first start shows gaps in the mosaic.
#include "core/RecentList.h"
#include "render/toolkit/FontList.h"
#include "render/toolkit/GlyphCache.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace gm;

TEST(BuiltinTextGlyphs, EveryLetterOfTheEmergencyTextHasAGlyph)
{
    const GlyphFace *face = GlyphCache::instance().face({fontListEntry(kFallbackFontEntry), 24});
    ASSERT_NE(face, nullptr);
    QStringList missing;
    for (const QString &line : emergencyTextLines()) {
        for (const char32_t c : line.toUcs4()) {
            // Letters and signs that stand on their own; marks join a letter.
            const QChar::Category cat = QChar::category(c);
            if (QChar::isSpace(c) || cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining
                || cat == QChar::Mark_Enclosing || cat == QChar::Other_Format)
                continue;
            if (face->glyph(c).empty())
                missing << QString::fromUcs4(&c, 1) + QStringLiteral(" U+%1").arg(uint(c), 4, 16, QLatin1Char('0'));
        }
    }
    missing.removeDuplicates();
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QStringLiteral(", ")).toStdString();
}
