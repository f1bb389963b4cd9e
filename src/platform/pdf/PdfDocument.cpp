/*
 * Opens a PDF through poppler's C++ interface and hands out page sizes, rendered pages and
 * document information as Qt types. Open loads the document, FindPage then selects one page, and
 * PageWidth, PageHeight and RenderPage work on that selection until the next FindPage, Open or
 * Close. Without a document or page, the readers return an empty, invalid, zero or -1 result
 * instead of throwing.
 */
#include "platform/pdf/PdfDocument.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <QBuffer>
#include <QFile>
#include <QTimeZone>

#include <cmath>
#include <mutex>

namespace {

QString FromUstring(const poppler::ustring& text) {
    const poppler::byte_array utf8 = text.to_utf8();
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// Poppler reports damaged files on stderr; the callers report failures themselves.
void SilencePoppler() {
    // The handler is global to poppler, so it is set once for the process, even when several
    // threads open documents.
    static std::once_flag once;
    std::call_once(once,
                   [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

} // namespace

// A page depends on its document and has to go first: members are destroyed in reverse order, and
// Close resets Page before Document for the same reason.
struct TPdfDocument::TImpl {
    std::unique_ptr<poppler::document> Document;
    std::unique_ptr<poppler::page> Page;
};

TPdfDocument::TPdfDocument() : FImpl(std::make_unique<TImpl>()) {}

TPdfDocument::~TPdfDocument() = default;

bool TPdfDocument::Open(const QString& fileName) {
    Close();
    SilencePoppler();
    FImpl->Document.reset(poppler::document::load_from_file(QFile::encodeName(fileName).toStdString()));
    if (FImpl->Document && FImpl->Document->is_locked()) {
        FImpl->Document.reset();
    }
    return FImpl->Document != nullptr;
}

void TPdfDocument::Close() {
    FImpl->Page.reset();
    FImpl->Document.reset();
}

bool TPdfDocument::IsOpen() const {
    return FImpl->Document != nullptr;
}

int TPdfDocument::PageCount() const {
    return FImpl->Document ? FImpl->Document->pages() : 0;
}

bool TPdfDocument::FindPage(int number) {
    // The old page goes before the range check, so a failed call leaves no page selected. Numbers
    // start at 1 here and at 0 in poppler: page 1 is create_page(0).
    FImpl->Page.reset();
    if (!FImpl->Document || number < 1 || number > FImpl->Document->pages()) {
        return false;
    }
    FImpl->Page.reset(FImpl->Document->create_page(number - 1));
    return FImpl->Page != nullptr;
}

namespace {

bool IsSideways(const poppler::page& page) {
    const auto o = page.orientation();
    return o == poppler::page::landscape || o == poppler::page::seascape;
}

} // namespace

double TPdfDocument::PageWidth() const {
    if (!FImpl->Page) {
        return -1;
    }
    const poppler::rectf r = FImpl->Page->page_rect();
    // page_rect leaves the page's rotation out, so the sides are swapped: a 595 by 842 page turned
    // by 90 degrees measures 842 by 595.
    return IsSideways(*FImpl->Page) ? r.height() : r.width();
}

double TPdfDocument::PageHeight() const {
    if (!FImpl->Page) {
        return -1;
    }
    const poppler::rectf r = FImpl->Page->page_rect();
    return IsSideways(*FImpl->Page) ? r.width() : r.height();
}

QImage TPdfDocument::RenderPage(double dpi) const {
    // Written as !(dpi > 0) so that NaN is turned away as well.
    if (!FImpl->Page || !(dpi > 0)) {
        return QImage();
    }
    // A page of hostile size must not ask for gigabytes.
    const double pixels = (PageWidth() / 72.0 * dpi) * (PageHeight() / 72.0 * dpi);
    if (pixels > double(MaxRenderPixels)) {
        // Both sides shrink by the factor, hence the square root. A page of 7200 by 7200 points at
        // 300 dpi needs 30000 by 30000 pixels; the factor is 8192 / 30000 and dpi falls to 81.92,
        // which gives 8192 by 8192, exactly the limit.
        dpi *= std::sqrt(double(MaxRenderPixels) / pixels);
    }
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    renderer.set_paper_color(0xFFFFFFFF);
    renderer.set_image_format(poppler::image::format_argb32);
    const poppler::image rendered = renderer.render_page(FImpl->Page.get(), dpi, dpi);
    // The QImage below reads the buffer as 32-bit ARGB, so another format has to be refused here.
    if (!rendered.is_valid() || rendered.format() != poppler::image::format_argb32 || rendered.width() <= 0 ||
        rendered.height() <= 0) {
        return QImage();
    }
    // The renderer's buffer goes with it: copy the pixels out.
    const QImage view(reinterpret_cast<const uchar*>(rendered.const_data()), rendered.width(),
                      rendered.height(), rendered.bytes_per_row(), QImage::Format_ARGB32);
    return view.convertToFormat(QImage::Format_RGB32);
}

QByteArray TPdfDocument::RenderPageToStream(double dpi) const {
    const QImage image = RenderPage(dpi);
    if (image.isNull()) {
        return QByteArray();
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return image.save(&buffer, "BMP") ? bytes : QByteArray();
}

QStringList TPdfDocument::InfoKeys() const {
    QStringList keys;
    if (FImpl->Document) {
        for (const std::string& key : FImpl->Document->info_keys()) {
            keys << QString::fromStdString(key);
        }
    }
    return keys;
}

QString TPdfDocument::Info(const QString& key) const {
    return FImpl->Document ? FromUstring(FImpl->Document->info_key(key.toStdString())) : QString();
}

QString TPdfDocument::Version() const {
    if (!FImpl->Document) {
        return {};
    }
    int major = 0, minor = 0;
    FImpl->Document->get_pdf_version(&major, &minor);
    return QStringLiteral("%1.%2").arg(major).arg(minor);
}

QDateTime TPdfDocument::InfoDate(const QString& key) const {
    if (!FImpl->Document) {
        return {};
    }
    const time_t seconds = FImpl->Document->info_date_t(key.toStdString());
    // time_t(-1) marks a missing date, so an entry for one second before the epoch counts as
    // absent too.
    if (seconds == time_t(-1)) {
        return {};
    }
    return QDateTime::fromSecsSinceEpoch(qint64(seconds), QTimeZone::utc());
}
