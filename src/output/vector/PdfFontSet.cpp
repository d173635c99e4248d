/*
 * Collects which glyphs of which font files a document shows, hands out the font resource and code
 * to write for each, and at the end embeds the fonts. FreeType opens every file and supplies names
 * and metrics, while HarfBuzz cuts TrueType and CFF fonts down to the glyphs used; Type 1 programs
 * are embedded whole. Pages can be written before the fonts, because a resource number and code
 * stay fixed once given. Writing the fonts must therefore follow the last glyph request, and the
 * string it returns ties the resource numbers to the font objects.
 */
#include "output/vector/PdfFontSet.h"
#include "lang/LanguageTable.h"
#include "output/vector/PdfDocument.h"

#include <QFile>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H
#include FT_ADVANCES_H

#include <hb-subset.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace gm {

namespace {

// A Type 1 program split as the font file stream wants it: the clear text
// (up to and with the white space after "eexec"), the encrypted part in
// binary, and the trailer of zeros. Both the segmented (PFB) and the plain
// (PFA, hexadecimal or binary after "eexec") forms are read.
struct Type1Program {
    // The three parts stand one after the other in `bytes`, and the three lengths add up to its
    // size.
    QByteArray bytes;
    int clear = 0, encrypted = 0, trailer = 0;
};

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Valid only for characters that isHexDigit accepts. Setting bit 0x20 lowers a letter's case, so
// 'B' and 'b' both give 11.
int hexValue(char c)
{
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// Joins any segments into one plain program first, then finds the parts by searching the text, so
// both forms share the same path. `out` is changed only on success.
bool splitType1(const QByteArray &file, Type1Program *out)
{
    QByteArray plain = file;
    if (file.size() > 6 && uchar(file[0]) == 0x80) {
        // Segments: 0x80, type (1 text, 2 binary, 3 end), 32-bit little-endian length.
        plain.clear();
        qsizetype at = 0;
        while (at + 2 <= file.size() && uchar(file[at]) == 0x80 && file[at + 1] != 3) {
            // A segment header cut short, or a length beyond the end of the file, rejects the
            // whole font rather than reading past the data.
            if (at + 6 > file.size())
                return false;
            const quint32 n = uchar(file[at + 2]) | uchar(file[at + 3]) << 8 | uchar(file[at + 4]) << 16
                              | quint32(uchar(file[at + 5])) << 24;
            at += 6;
            if (n > quint32(file.size() - at))
                return false;
            plain.append(file.constData() + at, qsizetype(n));
            at += qsizetype(n);
        }
    }
    if (!plain.startsWith("%!"))
        return false;
    qsizetype eexec = plain.indexOf("eexec");
    if (eexec < 0)
        return false;
    qsizetype body = eexec + 5;
    while (body < plain.size() && (plain[body] == '\r' || plain[body] == '\n' || plain[body] == ' ' || plain[body] == '\t'))
        ++body;
    // The trailer: the zeros (and line ends) before "cleartomark" at the end.
    qsizetype trailer = plain.lastIndexOf("cleartomark");
    // Also covers a missing "cleartomark", where the search gives -1: the program is then taken to
    // its end before the zeros are stepped over.
    if (trailer < body)
        trailer = plain.size();
    while (trailer > body
           && (plain[trailer - 1] == '0' || plain[trailer - 1] == '\r' || plain[trailer - 1] == '\n'))
        --trailer;
    QByteArray encrypted = plain.mid(body, trailer - body);
    // Encrypted binary data never starts with four hexadecimal digits under the Type 1 format, so
    // four of them mean the hexadecimal form.
    if (encrypted.size() >= 4 && std::all_of(encrypted.begin(), encrypted.begin() + 4, isHexDigit)) {
        QByteArray binary;
        binary.reserve(encrypted.size() / 2);
        // Holds the first digit of a pair, or -1 between pairs. Line ends are skipped, so a pair
        // may span two lines: 'C' then '3' gives the byte 0xC3. A single digit left at the end is
        // dropped.
        int high = -1;
        for (char c : std::as_const(encrypted)) {
            if (!isHexDigit(c))
                continue;
            if (high < 0) {
                high = hexValue(c);
            } else {
                binary.append(char(high << 4 | hexValue(c)));
                high = -1;
            }
        }
        encrypted = binary;
    }
    if (encrypted.isEmpty())
        return false;
    // The encrypted part may have shrunk to half its size, so its length is taken from the
    // converted data while the other two come from the plain text.
    out->bytes = plain.left(body) + encrypted + plain.mid(trailer);
    out->clear = int(body);
    out->encrypted = int(encrypted.size());
    out->trailer = int(plain.size() - trailer);
    return true;
}

// A name usable after "/" in the file: printable, no delimiters.
std::string pdfName(const char *name, int fallback)
{
    std::string out;
    for (const char *p = name; p && *p && out.size() < 100; ++p) {
        const char c = *p;
        if (c > 32 && c < 127 && !std::strchr("()<>[]{}/%#", c))
            out.push_back(c);
    }
    if (out.empty()) {
        out = "Font";
        pdfInteger(out, fallback);
    }
    return out;
}

void appendUtf16Hex(std::string &out, char32_t c)
{
    // Characters above U+FFFF need a surrogate pair: U+1D11E less 0x10000 is 0xD11E, whose upper
    // bits 0x34 and lower ten bits 0x11E give "D834DD1E".
    if (c > 0xFFFF) {
        c -= 0x10000;
        pdfHex4(out, 0xD800 + (c >> 10));
        pdfHex4(out, 0xDC00 + (c & 0x3FF));
    } else {
        pdfHex4(out, c);
    }
}

// The map from codes back to characters that text extraction reads.
std::string toUnicodeCMap(const std::vector<std::pair<unsigned, char32_t>> &codes, bool twoBytes)
{
    std::string s = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                    "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                    "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n";
    // The width of the range tells a reader how many bytes make up one code, so it must agree with
    // the digits written for each code below.
    s += twoBytes ? "<0000> <FFFF>\n" : "<00> <FF>\n";
    s += "endcodespacerange\n";
    // A bfchar block may hold at most 100 entries, so 250 codes are written as blocks of 100, 100
    // and 50.
    for (size_t start = 0; start < codes.size(); start += 100) {
        const size_t end = std::min(codes.size(), start + 100);
        pdfInteger(s, (long long)(end - start));
        s += " beginbfchar\n";
        for (size_t k = start; k < end; ++k) {
            s += '<';
            if (twoBytes)
                pdfHex4(s, codes[k].first);
            else
                pdfHex2(s, codes[k].first);
            s += "> <";
            appendUtf16Hex(s, codes[k].second);
            s += ">\n";
        }
        s += "endbfchar\n";
    }
    s += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return s;
}

} // namespace

// One font file member and what was shown from it. A file that cannot be used also gets a Face,
// with the reason in `problem`, so it is not opened again for each glyph. `hb` is set only for
// fonts with an sfnt wrapper.
struct PdfFontSet::Face {
    enum Kind { Unusable, TrueType, Cff, Type1 };
    QString path;
    int index = 0;
    Kind kind = Unusable;
    QString problem;
    FT_Face ft = nullptr;
    hb_face_t *hb = nullptr;
    unsigned glyphCount = 0;
    std::vector<bool> used;       // per glyph
    // Zero means no character is known, and the glyph then gets no entry in the map for text
    // extraction.
    std::vector<char32_t> text;   // per glyph: the first character shown with it
    int resource = 0;             // composite fonts
    Type1Program program;         // Type 1
    // The inverse of `order`: for a used glyph g, order[code[g]] is g.
    std::vector<int> code;        // Type 1: per glyph, slice * 256 + code, -1 if unused
    std::vector<unsigned> order;  // Type 1: the glyphs in code order
    // One resource number for each slice of 256 codes, as a Type 1 font in the file is addressed
    // with single bytes.
    std::vector<int> sliceResources;

    ~Face()
    {
        if (hb)
            hb_face_destroy(hb);
        if (ft)
            FT_Done_Face(ft);
    }
};

PdfFontSet::PdfFontSet()
{
    FT_Library library = nullptr;
    // The library is kept only if it started; open() checks for that and records the face as
    // unusable otherwise.
    if (FT_Init_FreeType(&library) == 0)
        m_library = library;
}

PdfFontSet::~PdfFontSet()
{
    // The faces go first: closing the library also closes its faces, and each Face would then
    // release its own a second time.
    m_faces.clear();
    if (m_library)
        FT_Done_FreeType(static_cast<FT_Library>(m_library));
}

// Returns the known face for this path and index or opens a new one; it never returns null, so
// callers look at `kind`. Each Face is allocated on its own, so the pointer stays good when
// m_faces grows.
PdfFontSet::Face *PdfFontSet::open(const GlyphFontFile &file)
{
    for (const auto &f : m_faces)
        if (f->path == file.path && f->index == file.index)
            return f.get();
    auto face = std::make_unique<Face>();
    face->path = file.path;
    face->index = file.index;
    const QByteArray path = QFile::encodeName(file.path);
    if (!m_library || FT_New_Face(static_cast<FT_Library>(m_library), path.constData(), file.index, &face->ft) != 0) {
        face->ft = nullptr;
        face->problem = langMessage(256);
    } else if (FT_IS_SFNT(face->ft)) {
        hb_blob_t *blob = hb_blob_create_from_file_or_fail(path.constData());
        if (blob) {
            face->hb = hb_face_create(blob, unsigned(file.index));
            // The HarfBuzz face holds its own reference to the blob, so this one can be given up
            // at once.
            hb_blob_destroy(blob);
            face->glyphCount = hb_face_get_glyph_count(face->hb);
        }
        auto hasTable = [&](hb_tag_t tag) {
            hb_blob_t *table = hb_face_reference_table(face->hb, tag);
            const bool has = hb_blob_get_length(table) > 0;
            hb_blob_destroy(table);
            return has;
        };
        // Must come before the table checks, which use the HarfBuzz face and cannot run without
        // one.
        if (!face->hb || face->glyphCount == 0)
            face->problem = langMessage(256);
        else if (hasTable(HB_TAG('g', 'l', 'y', 'f')))
            face->kind = Face::TrueType;
        else if (hasTable(HB_TAG('C', 'F', 'F', ' ')))
            face->kind = Face::Cff;
        else
            face->problem = langMessage(257);
    } else if (qstrcmp(FT_Get_Font_Format(face->ft), "Type 1") == 0) {
        QFile in(file.path);
        // FreeType reads the file for metrics and names, but embedding needs the program's own
        // bytes, so the file is read a second time and kept in its three parts.
        if (in.open(QIODevice::ReadOnly) && splitType1(in.readAll(), &face->program)) {
            face->kind = Face::Type1;
            face->glyphCount = unsigned(face->ft->num_glyphs);
            face->code.assign(face->glyphCount, -1);
        } else {
            face->problem = langMessage(258);
        }
    } else {
        face->problem = langMessage(259).arg(QString::fromLatin1(FT_Get_Font_Format(face->ft)));
    }
    if (face->kind != Face::Unusable) {
        face->used.assign(face->glyphCount, false);
        face->text.assign(face->glyphCount, 0);
        // Type 1 faces get their numbers later, one for each slice, from the same counter, so no
        // two fonts share a resource number.
        if (face->kind != Face::Type1)
            face->resource = ++m_resources;
    }
    m_faces.push_back(std::move(face));
    return m_faces.back().get();
}

// Marks the glyph as used and gives the resource and code that the page must show it with. On
// failure `out` is left alone and `problem`, if given, receives the reason.
bool PdfFontSet::glyph(const GlyphFontFile &file, unsigned glyph, char32_t c, PdfGlyph *out, QString *problem)
{
    // Runs of characters mostly stay in one file.
    if (!m_last || file.index != m_lastIndex || file.path != m_lastPath) {
        m_last = open(file);
        m_lastPath = file.path;
        m_lastIndex = file.index;
    }
    Face &f = *m_last;
    if (f.kind == Face::Unusable || glyph >= f.glyphCount) {
        if (problem)
            *problem = f.kind == Face::Unusable ? f.problem : langMessage(260);
        return false;
    }
    // Only the first character is kept: if one glyph later stands for another character, text
    // extraction still gives the first.
    if (!f.used[glyph]) {
        f.used[glyph] = true;
        f.text[glyph] = c;
    }
    if (f.kind != Face::Type1) {
        *out = PdfGlyph{f.resource, glyph, true};
        return true;
    }
    // Type 1 codes are handed out in order of first use and never change, since pages may already
    // hold them. The 301st glyph gets 300, which is slice 1 and code 44.
    int &code = f.code[glyph];
    if (code < 0) {
        code = int(f.order.size());
        f.order.push_back(glyph);
        // True for codes 0, 256, 512 and so on, so a slice exists only once it has a first glyph
        // and is never empty.
        if (code % 256 == 0)
            f.sliceResources.push_back(++m_resources);
    }
    *out = PdfGlyph{f.sliceResources[size_t(code / 256)], unsigned(code % 256), false};
    return true;
}

// Writes the program, the descriptor and the font objects of each face with used glyphs, and
// returns the entries for the font resource dictionary. Glyphs requested after this would be
// missing from the subsets and widths.
std::string PdfFontSet::write(PdfDocument &doc, QStringList *notes)
{
    std::string resources;
    auto addResource = [&](int resource, int object) {
        resources += "/F";
        // Resource 3 kept in object 17 gives "/F3 17 0 R ".
        pdfIntegers(resources, {resource, object}, " 0 R ");
    };
    for (const auto &facePtr : m_faces) {
        Face &f = *facePtr;
        if (f.kind == Face::Unusable || std::find(f.used.begin(), f.used.end(), true) == f.used.end())
            continue;
        const double unitsPerEm = f.ft->units_per_EM > 0 ? f.ft->units_per_EM : 1000;
        // PDF glyph widths are in thousandths of the em: with 2048 units to the em, an advance of
        // 1024 becomes 500. Faces that give no em size are taken to have 1000 units.
        auto glyphUnits = [&](double v) { return (long long)std::nearbyint(v * 1000.0 / unitsPerEm); };
        auto width = [&](unsigned g) {
            FT_Fixed advance = 0;
            // Without scaling the advance comes in font units, so no size has to be set on the
            // face. If the call fails the width stays 0.
            FT_Get_Advance(f.ft, g, FT_LOAD_NO_SCALE, &advance);
            return glyphUnits(double(advance));
        };

        // The subset's tag: six capitals from the file and the glyphs used.
        std::uint32_t hash = 2166136261u;
        // The hash depends only on the path, the index and the glyphs used, so the same input
        // gives the same tag on each run.
        auto mix = [&](std::uint32_t v) { hash = (hash ^ v) * 16777619u; };
        for (QChar ch : std::as_const(f.path))
            mix(ch.unicode());
        mix(std::uint32_t(f.index));
        for (unsigned g = 0; g < f.glyphCount; ++g)
            if (f.used[g])
                mix(g);
        std::string baseName;
        if (f.kind != Face::Type1) {
            for (int k = 0; k < 6; ++k) {
                baseName.push_back(char('A' + hash % 26));
                hash /= 26;
            }
            baseName.push_back('+');
        }
        // Every usable face gets a name: without a PostScript name its position in the list,
        // counted from 1, is used.
        baseName += pdfName(FT_Get_Postscript_Name(f.ft), int(&facePtr - m_faces.data()) + 1);

        // The font program.
        const int program = doc.reserve();
        std::string fileKey;
        if (f.kind == Face::Type1) {
            fileKey = "/FontFile";
            // The three lengths are those of the uncompressed parts; the compressed length is
            // written separately by the stream object.
            std::string entries = "/Length1 ";
            pdfInteger(entries, f.program.clear);
            entries += " /Length2 ";
            pdfInteger(entries, f.program.encrypted);
            entries += " /Length3 ";
            pdfInteger(entries, f.program.trailer);
            doc.streamObject(program, entries,
                             std::string_view(f.program.bytes.constData(), size_t(f.program.bytes.size())));
        } else {
            hb_blob_t *cut = nullptr;
            if (hb_subset_input_t *input = hb_subset_input_create_or_fail()) {
                hb_set_t *glyphs = hb_subset_input_glyph_set(input);
                for (unsigned g = 0; g < f.glyphCount; ++g)
                    if (f.used[g])
                        hb_set_add(glyphs, g);
                // Glyph indices stay as they are: the codes in the pages are those.
                hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS);
                if (hb_face_t *subset = hb_subset_or_fail(f.hb, input)) {
                    cut = hb_face_reference_blob(subset);
                    hb_face_destroy(subset);
                }
                hb_subset_input_destroy(input);
            }
            // Cutting can fail for some fonts, so the whole font is embedded instead; glyph
            // indices are the same there, and the codes already on the pages still fit.
            if (!cut || hb_blob_get_length(cut) == 0) {
                if (cut)
                    hb_blob_destroy(cut);
                // The whole face, built again from its tables (a member of a
                // collection cannot be embedded as the collection file).
                hb_face_t *builder = hb_face_builder_create();
                hb_tag_t tags[64];
                unsigned start = 0, count = 64;
                // Tags come in batches of up to 64. The call replaces `count` with the number it
                // returned, so it is set back to 64 each time, and a batch of zero ends the loop.
                while (hb_face_get_table_tags(f.hb, start, &count, tags), count > 0) {
                    for (unsigned k = 0; k < count; ++k) {
                        hb_blob_t *table = hb_face_reference_table(f.hb, tags[k]);
                        if (hb_blob_get_length(table) > 0)
                            hb_face_builder_add_table(builder, tags[k], table);
                        hb_blob_destroy(table);
                    }
                    start += count;
                    count = 64;
                }
                cut = hb_face_reference_blob(builder);
                hb_face_destroy(builder);
                // Removes the six letters and the '+'. This has to happen before the descriptor
                // and fonts are written, as all of them use this name.
                baseName.erase(0, 7); // not a subset
                if (notes)
                    notes->append(langMessage(261)
                                      .arg(f.path));
            }
            unsigned length = 0;
            const char *data = hb_blob_get_data(cut, &length);
            std::string entries;
            if (f.kind == Face::TrueType) {
                fileKey = "/FontFile2";
                entries = "/Length1 ";
                pdfInteger(entries, length);
            } else {
                fileKey = "/FontFile3";
                // The CFF outlines are embedded with their OpenType wrapper, so the subtype names
                // the wrapper and not bare CFF data.
                entries = "/Subtype /OpenType";
            }
            doc.streamObject(program, entries, std::string_view(data, length));
            // `data` points into the blob, so it is released only after the stream object has
            // taken in all its bytes.
            hb_blob_destroy(cut);
        }

        // The descriptor, shared by every font made from the file.
        const int descriptor = doc.reserve();
        std::string d = "<< /Type /FontDescriptor /FontName /" + baseName + " /Flags ";
        d += f.kind == Face::Type1 ? "32" : "4";
        d += " /FontBBox [";
        // The box is in font units like the advances, so it goes through the same conversion to
        // thousandths.
        for (FT_Pos v : {f.ft->bbox.xMin, f.ft->bbox.yMin, f.ft->bbox.xMax, f.ft->bbox.yMax}) {
            d += ' ';
            pdfInteger(d, glyphUnits(double(v)));
        }
        d += " ] /ItalicAngle 0 /Ascent ";
        pdfInteger(d, glyphUnits(f.ft->ascender));
        d += " /Descent ";
        pdfInteger(d, glyphUnits(f.ft->descender));
        d += " /CapHeight ";
        // The ascender stands in for the capital height, and the stem width on the next line is a
        // fixed value for every font.
        pdfInteger(d, glyphUnits(f.ft->ascender));
        d += " /StemV 80 " + fileKey + ' ';
        pdfIntegers(d, {program}, " 0 R >>");
        doc.object(descriptor, d);

        if (f.kind == Face::Type1) {
            // Each slice becomes a font object of its own, with its own widths, names and text
            // map, while all share one descriptor and program. With 300 glyphs the first covers
            // codes 0 to 255 and the second 0 to 43.
            for (size_t slice = 0; slice < f.sliceResources.size(); ++slice) {
                const size_t first = slice * 256, end = std::min(f.order.size(), first + 256);
                std::vector<std::pair<unsigned, char32_t>> codes;
                std::string widths, names;
                for (size_t k = first; k < end; ++k) {
                    const unsigned g = f.order[k];
                    pdfInteger(widths, width(g));
                    widths += ' ';
                    char name[128] = {};
                    // A glyph without a name in the font still needs an entry here, or every later
                    // name in the slice would move down by one code.
                    if (FT_Get_Glyph_Name(f.ft, g, name, sizeof name) != 0 || !name[0])
                        qstrcpy(name, ".notdef");
                    names += '/' + pdfName(name, int(g));
                    names += ' ';
                    // The code within the slice, which is what the page holds, and not the running
                    // number k.
                    if (f.text[g])
                        codes.emplace_back(unsigned(k - first), f.text[g]);
                }
                const int font = doc.reserve(), unicode = doc.reserve();
                doc.streamObject(unicode, {}, toUnicodeCMap(codes, false));
                std::string s = "<< /Type /Font /Subtype /Type1 /BaseFont /" + baseName + " /FirstChar 0 /LastChar ";
                pdfInteger(s, (long long)(end - first - 1));
                // A single 0 starts the list and each name takes the next code, so names and
                // widths must stay in the order in which glyph() gave the codes.
                s += " /Widths [ " + widths + "] /Encoding << /Type /Encoding /Differences [ 0 " + names
                     + "] >> /FontDescriptor ";
                pdfIntegers(s, {descriptor}, " 0 R /ToUnicode ");
                pdfIntegers(s, {unicode}, " 0 R >>");
                doc.object(font, s);
                addResource(f.sliceResources[slice], font);
            }
            continue;
        }

        // Composite font: codes are glyph indices (Identity-H).
        std::vector<std::pair<unsigned, char32_t>> codes;
        std::string widths = "[";
        // Groups neighbouring used glyphs into runs: with 3, 4, 5 and 9 used, it writes "[ 3 [ w w
        // w ] 9 [ w ] ]". The inner loop moves g past the run, so the outer one has no step of its
        // own.
        for (unsigned g = 0; g < f.glyphCount;) {
            if (!f.used[g]) {
                ++g;
                continue;
            }
            widths += ' ';
            pdfInteger(widths, g);
            widths += " [";
            for (; g < f.glyphCount && f.used[g]; ++g) {
                widths += ' ';
                pdfInteger(widths, width(g));
                if (f.text[g])
                    codes.emplace_back(g, f.text[g]);
            }
            widths += " ]";
        }
        widths += " ]";
        // All three numbers are reserved before anything is written, so the objects can refer to
        // each other in whatever order they are written.
        const int cidFont = doc.reserve(), unicode = doc.reserve(), font = doc.reserve();
        std::string s = "<< /Type /Font /Subtype ";
        s += f.kind == Face::TrueType ? "/CIDFontType2" : "/CIDFontType0";
        s += " /BaseFont /" + baseName
             + " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor ";
        pdfIntegers(s, {descriptor}, " 0 R /DW 1000 /W ");
        s += widths;
        // The entry belongs only to fonts with TrueType outlines; Identity is right here because
        // the subset kept its glyph indices.
        if (f.kind == Face::TrueType)
            s += " /CIDToGIDMap /Identity";
        s += " >>";
        doc.object(cidFont, s);
        doc.streamObject(unicode, {}, toUnicodeCMap(codes, true));
        s = "<< /Type /Font /Subtype /Type0 /BaseFont /" + baseName + " /Encoding /Identity-H /DescendantFonts [ ";
        pdfIntegers(s, {cidFont}, " 0 R ] /ToUnicode ");
        pdfIntegers(s, {unicode}, " 0 R >>");
        doc.object(font, s);
        // Ties the number handed out when the face was opened to the composite font, not to the
        // descendant that holds the widths.
        addResource(f.resource, font);
    }
    return resources;
}

} // namespace gm
