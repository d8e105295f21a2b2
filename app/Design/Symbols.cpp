/*
 * Turns a symbol name into a tinted image and paints it centred in a box. A shape the program
 * draws itself takes precedence, then the Adwaita icon the name maps to, and a ring stands in when
 * neither yields an image. Two static caches carry the work between repaints: the PNG files found
 * for each icon, and the finished images by name, pixel size and colour. Neither has a lock, so
 * painting and lookups have to stay on one thread. Both also remember failures, so an icon missing
 * at its first lookup stays missing until the program restarts.
 */
#include "app/Design/Symbols.hpp"

#include "app/Design/IconTheme.hpp"
#include "app/Design/SymbolShapes.hpp"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace orvantis::Symbols {

namespace {

// Symbol name → Adwaita symbolic icon (without "-symbolic"). State pairs map to icons that differ
// (checkmark / laptopcomputer, exclamationmark.triangle.fill / checkmark.circle.fill, pip.enter / pip.exit).
const QHash<QString, QString>& themeNames()
{
    // Built on the first call and shared from then on. The values leave out "-symbolic" because
    // themeName and themeImage each append their own ending; a value that already carried it would
    // match no file.
    static const QHash<QString, QString> names{
        {QStringLiteral("sidebar.left"), QStringLiteral("sidebar-show")},
        {QStringLiteral("sidebar.right"), QStringLiteral("sidebar-show-right")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("system-search")},
        {QStringLiteral("pip.enter"), QStringLiteral("window-new")},
        {QStringLiteral("pip.exit"), QStringLiteral("view-restore")},
        {QStringLiteral("lock.open.fill"), QStringLiteral("changes-allow")},
        {QStringLiteral("lock.shield"), QStringLiteral("channel-secure")},
        {QStringLiteral("pause.fill"), QStringLiteral("media-playback-pause")},
        {QStringLiteral("play.fill"), QStringLiteral("media-playback-start")},
        {QStringLiteral("stop.fill"), QStringLiteral("media-playback-stop")},
        {QStringLiteral("timer"), QStringLiteral("alarm")},
        {QStringLiteral("clock"), QStringLiteral("preferences-system-time")},
        {QStringLiteral("clock.arrow.trianglehead.counterclockwise.rotate.90"), QStringLiteral("document-open-recent")},
        {QStringLiteral("gauge.with.dots.needle.67percent"), QStringLiteral("power-profile-performance")},
        {QStringLiteral("gauge.with.dots.needle.33percent"), QStringLiteral("power-profile-power-saver")},
        {QStringLiteral("gauge.medium"), QStringLiteral("power-profile-balanced")},
        {QStringLiteral("globe"), QStringLiteral("preferences-desktop-locale")},
        {QStringLiteral("moon.stars.fill"), QStringLiteral("weather-clear-night")},
        {QStringLiteral("sun.max.fill"), QStringLiteral("weather-clear")},
        {QStringLiteral("info.circle"), QStringLiteral("dialog-information")},
        {QStringLiteral("square.grid.2x2"), QStringLiteral("view-grid")},
        {QStringLiteral("square.grid.3x3.fill"), QStringLiteral("view-app-grid")},
                {QStringLiteral("list.bullet.rectangle"), QStringLiteral("view-list-bullet")},
        {QStringLiteral("list.bullet"), QStringLiteral("view-list")},
        {QStringLiteral("list.bullet.indent"), QStringLiteral("format-indent-more")},
        {QStringLiteral("line.3.horizontal"), QStringLiteral("open-menu")},
        {QStringLiteral("internaldrive"), QStringLiteral("drive-harddisk")},
        {QStringLiteral("internaldrive.fill"), QStringLiteral("drive-harddisk-solidstate")},
        {QStringLiteral("externaldrive.fill"), QStringLiteral("drive-harddisk-usb")},
        {QStringLiteral("network"), QStringLiteral("network-wired")},
        {QStringLiteral("antenna.radiowaves.left.and.right"), QStringLiteral("network-cellular")},
        {QStringLiteral("desktopcomputer"), QStringLiteral("computer")},
        {QStringLiteral("memorychip"), QStringLiteral("media-flash")},
        {QStringLiteral("server.rack"), QStringLiteral("network-server")},
        {QStringLiteral("checkmark"), QStringLiteral("object-select")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("emblem-default")},
        {QStringLiteral("checkmark.seal.fill"), QStringLiteral("security-high")},
        {QStringLiteral("plus.circle"), QStringLiteral("list-add")},
        {QStringLiteral("arrow.down.circle.fill"), QStringLiteral("software-update-available")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("dialog-warning")},
        {QStringLiteral("exclamationmark.octagon.fill"), QStringLiteral("dialog-error")},
        {QStringLiteral("exclamationmark.octagon"), QStringLiteral("computer-fail")},
        {QStringLiteral("xmark"), QStringLiteral("window-close")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("edit-clear")},
        {QStringLiteral("xmark.circle"), QStringLiteral("process-stop")},
        {QStringLiteral("xmark.octagon.fill"), QStringLiteral("action-unavailable")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("view-refresh")},
        {QStringLiteral("arrow.clockwise.circle.fill"), QStringLiteral("system-reboot")},
        {QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("emblem-synchronizing")},
        {QStringLiteral("arrow.triangle.2.circlepath.circle.fill"), QStringLiteral("media-playlist-repeat")},
        {QStringLiteral("arrow.right.circle"), QStringLiteral("go-next")},
        {QStringLiteral("arrow.up.arrow.down"), QStringLiteral("view-sort-descending")},
        {QStringLiteral("chevron.down"), QStringLiteral("pan-down")},
        {QStringLiteral("chevron.up"), QStringLiteral("pan-up")},
        {QStringLiteral("chevron.right"), QStringLiteral("pan-end")},
        {QStringLiteral("chevron.down.circle"), QStringLiteral("go-down")},
        {QStringLiteral("gearshape"), QStringLiteral("preferences-system")},
        {QStringLiteral("gearshape.fill"), QStringLiteral("emblem-system")},
        {QStringLiteral("gearshape.2.fill"), QStringLiteral("system-run")},
        {QStringLiteral("slider.horizontal.3"), QStringLiteral("preferences-other")},
        {QStringLiteral("pencil"), QStringLiteral("document-edit")},
        {QStringLiteral("trash"), QStringLiteral("user-trash")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("edit-copy")},
        {QStringLiteral("folder"), QStringLiteral("folder")},
        {QStringLiteral("macwindow"), QStringLiteral("view-dual")},
        {QStringLiteral("person.fill"), QStringLiteral("avatar-default")},
        {QStringLiteral("pin.fill"), QStringLiteral("view-pin")},
        {QStringLiteral("pin.slash"), QStringLiteral("edit-clear-all")},
        {QStringLiteral("eye.slash"), QStringLiteral("view-conceal")},
        {QStringLiteral("eye"), QStringLiteral("view-reveal")},
        {QStringLiteral("snowflake"), QStringLiteral("weather-snow")},
        {QStringLiteral("shippingbox.fill"), QStringLiteral("package-x-generic")},
        {QStringLiteral("battery.100percent.bolt"), QStringLiteral("battery-full-charging")},
        {QStringLiteral("heart.text.square.fill"), QStringLiteral("emblem-favorite")},
        {QStringLiteral("flame"), QStringLiteral("weather-severe-alert")},
        {QStringLiteral("flame.fill"), QStringLiteral("weather-storm")},
        {QStringLiteral("rectangle.expand.vertical"), QStringLiteral("view-fullscreen")},
        {QStringLiteral("rectangle.compress.vertical"), QStringLiteral("zoom-fit-best")},
        {QStringLiteral("rectangle.stack.badge.minus"), QStringLiteral("list-remove-all")},
        {QStringLiteral("rectangle.3.group.fill"), QStringLiteral("view-paged")},
        {QStringLiteral("square.stack.3d.up"), QStringLiteral("view-continuous")},
        {QStringLiteral("square.stack.3d.up.fill"), QStringLiteral("view-wrapped")},
        {QStringLiteral("chart.bar.fill"), QStringLiteral("x-office-spreadsheet")},
                {QStringLiteral("chart.xyaxis.line"), QStringLiteral("x-office-presentation")},
        {QStringLiteral("hand.point.up.left.and.text"), QStringLiteral("input-touchpad")},
        {QStringLiteral("capsule.fill"), QStringLiteral("media-record")},
        {QStringLiteral("terminal"), QStringLiteral("utilities-terminal")},
        // System information page.
        {QStringLiteral("display"), QStringLiteral("preferences-desktop-display")},
        // Disk and network pages.
        {QStringLiteral("wifi"), QStringLiteral("network-wireless")},
        {QStringLiteral("waveform.path.ecg"), QStringLiteral("network-transmit-receive")},
        {QStringLiteral("bolt.horizontal.circle.fill"), QStringLiteral("preferences-system-network")},
        {QStringLiteral("safari"), QStringLiteral("web-browser")},
        {QStringLiteral("sparkles"), QStringLiteral("starred")},
    };
    return names;
}

// Lists the Adwaita folder under each icon search path, in search order. The list is empty when
// the theme is not installed, and then every mapped icon ends up as a ring.
QStringList iconFolders()
{
    // Has to come before the search paths are read, so that the loop sees them as they stand after
    // the preparation.
    IconTheme::prepare();
    QStringList folders;
    // A root counts only if its Adwaita folder holds an index.theme, which passes over folders
    // that merely share the name.
    for (const QString& root : QIcon::themeSearchPaths())
        if (QFileInfo(root + QStringLiteral("/Adwaita/index.theme")).exists())
            folders << root + QStringLiteral("/Adwaita");
    return folders;
}

// The smallest installed symbolic PNG of the icon at least `pixels` wide (the largest when none is);
// a null image when the theme lacks the icon. Adwaita ships its symbolic icons as
// <size>/<context>/<name>-symbolic.symbolic.png next to the SVGs, which Qt cannot read without its
// SVG plugin.
QImage themeImage(const QString& icon, int pixels)
{
    // Icon name to its files, smallest size first. An icon without files gets an empty list, which
    // spares later calls the probing: up to 60 paths per theme folder, six sizes times ten
    // contexts.
    static QHash<QString, QStringList> filesByIcon;
    // Looked up once, on the first call; search paths added after that are not noticed.
    static const QStringList folders = iconFolders();
    auto found = filesByIcon.find(icon);
    if (found == filesByIcon.end()) {
        QStringList files;
        // Must stay in ascending order, because the choice below takes the first file that is
        // large enough.
        static const int sizes[] = {16, 24, 32, 48, 64, 96};
        static const char* contexts[] = {"actions", "apps", "categories", "devices", "emblems", "legacy",
            "mimetypes", "places", "status", "ui"};
        // Size is the outermost loop so that the list is ordered by size even when several folders
        // hold the icon. Each pair of size and folder adds at most one file.
        for (const int size : sizes)
            for (const QString& folder : folders)
                for (const char* context : contexts) {
                    // The size fills both %2 places, and the last call fills %3 and %4 together.
                    // For "list-add" at 16 in "actions" the path ends in
                    // /16x16/actions/list-add-symbolic.symbolic.png.
                    const QString file = QStringLiteral("%1/%2x%2/%3/%4-symbolic.symbolic.png")
                                             .arg(folder)
                                             .arg(size)
                                             .arg(QLatin1String(context), icon);
                    if (QFileInfo::exists(file)) {
                        files << file;
                        // Leaves only the loop over contexts: the first context that has the icon
                        // wins, and the next folder is still searched.
                        break;
                    }
                }
        found = filesByIcon.insert(icon, files);
    }
    const QStringList& files = found.value();
    if (files.isEmpty())
        return {};
    // With files of 16, 24 and 32 pixels, a request for 20 loads and rejects the first and returns
    // the second; a request for 128 gets the 32, being the last. The last file is recognised by
    // its address in the list, so the loop must run over references and not copies.
    for (const QString& file : files) {
        QImage image(file);
        // The width tested is that of the loaded image, not the size in its path. A file that
        // fails to load is passed over.
        if (!image.isNull() && (image.width() >= pixels || &file == &files.last()))
            return image;
    }
    return {};
}

}

QString themeName(const QString& name)
{
    // A name absent from the table gives an empty string, which is passed on without the suffix.
    // "trash" gives "user-trash-symbolic". Whether the icon is installed is not checked here.
    const QString icon = themeNames().value(name);
    return icon.isEmpty() ? QString() : icon + QStringLiteral("-symbolic");
}

bool isKnown(const QString& name)
{
    // Asked first because a drawn shape needs no file, so the disk is left alone for it.
    if (SymbolShapes::has(name))
        return true;
    // Being in the table is not enough: one of the icon's files must also load. Asking for 16
    // pixels, the smallest size looked for, keeps that load small.
    const QString icon = themeNames().value(name);
    return !icon.isEmpty() && !themeImage(icon, 16).isNull();
}

QStringList knownNames()
{
    // Hash keys come in no fixed order, and a name may be both mapped and drawn. Sorting gives a
    // stable list and brings equal names together. Names whose icon is not installed are included,
    // so isKnown can be false for some of them.
    QStringList names = themeNames().keys() + SymbolShapes::names();
    names.sort();
    names.removeDuplicates();
    return names;
}

void paint(QPainter& painter, const QRectF& box, const QString& name, const QColor& color, double size)
{
    // Only the centre of the box matters, and the symbol may reach past its edges. A box of 20 by
    // 30 at the origin with size 16 gives a target at (2, 7).
    const QRectF target(box.center().x() - size / 2, box.center().y() - size / 2, size, size);
    // A drawn shape wins over a theme icon of the same name, as in isKnown.
    const bool drawnShape = SymbolShapes::has(name);
    const QString icon = drawnShape ? QString() : themeNames().value(name);
    // An unmapped name is settled here, before the cache, so it takes up no entry there.
    if (!drawnShape && icon.isEmpty()) {
        SymbolShapes::paintRing(painter, target, color);
        return;
    }
    // Images are made in device pixels to stay sharp on scaled screens: size 13 at a ratio of 1.5
    // is 19.5, rounded up to 20. A painter without a device counts as unscaled.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int pixels = static_cast<int>(std::ceil(size * ratio));
    // Views repaint their symbols with every sample: each is read or drawn, and tinted, once per size and
    // colour (stroking a drawn shape costs far more than copying it).
    static QHash<QString, QImage> made;
    // All that the look depends on has to be in the key. The colour goes in as hexadecimal ARGB,
    // so two opacities of one colour are kept apart.
    const QString key = QStringLiteral("%1/%2/%3").arg(name).arg(pixels).arg(color.rgba64().toArgb32(), 0, 16);
    auto cached = made.constFind(key);
    if (cached == made.constEnd()) {
        QImage image = drawnShape ? QImage(pixels, pixels, QImage::Format_ARGB32_Premultiplied) : themeImage(icon, pixels);
        if (drawnShape) {
            // Set before the painter is opened, so that the shape is drawn in logical units: 20
            // pixels at 1.5 span 13.33 units.
            image.setDevicePixelRatio(ratio);
            // A new QImage holds uninitialised memory, which would otherwise show around the
            // shape.
            image.fill(Qt::transparent);
            // The painter lives only in this block, so it has finished with the image before the
            // cache takes a copy.
            QPainter shape(&image);
            shape.setRenderHint(QPainter::Antialiasing);
            SymbolShapes::paint(shape, QRectF(0, 0, pixels / ratio, pixels / ratio), name, color);
        } else if (!image.isNull()) {
            // Tinted like a monochrome symbol: keep the icon's shape, take the colour.
            image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QPainter tint(&image);
            // SourceIn replaces each pixel's colour and scales the new colour by the alpha already
            // there: clear pixels stay clear, and soft edges stay soft. It needs the alpha channel
            // that the conversion above guarantees.
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(image.rect(), color);
        }
        // Bounds the memory by dropping everything once more than 512 images are held. This comes
        // before the insertion, since clearing afterwards would invalidate the iterator used
        // below.
        if (made.size() > 512)
            made.clear();
        // A null image is stored too, so an icon that could not be loaded is not tried again at
        // each repaint.
        cached = made.insert(key, image);
    }
    // Reached when the name is mapped but its icon could not be loaded.
    if (cached.value().isNull()) {
        SymbolShapes::paintRing(painter, target, color);
        return;
    }
    // Saved and restored so that the caller's render hints come back unchanged. Smoothing matters
    // because a theme image is often larger than asked for, such as 24 pixels scaled down into 20.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, cached.value());
    painter.restore();
}

}
