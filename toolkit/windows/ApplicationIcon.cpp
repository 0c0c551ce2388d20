// The program's icon on Windows: the executable's own icon resource, each image at a size the shell draws icons at.
#include "ApplicationIcon.h"

#include "IconPixels.h"
#include "Resources.h"

#include <windows.h>

#include <QImage>
#include <QPixmap>
#include <algorithm>
#include <string>
#include <vector>

namespace {

// The sizes Windows asks a window's icons for: its small (title bar, taskbar) and large (Alt+Tab)
// icon at the usual display scales (100 % to 200 %) and at the system's own scale whatever it is.
// Qt hands the window the image of the exact size where the icon has one, and scales none.
std::vector<int> ShellIconSizes()
{
    std::vector<int> sizes;
    for (const int percent : { 100, 125, 150, 200 }) {
        sizes.push_back(16 * percent / 100);
        sizes.push_back(32 * percent / 100);
    }
    sizes.push_back(GetSystemMetrics(SM_CXSMICON));
    sizes.push_back(GetSystemMetrics(SM_CXICON));
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    return sizes;
}

// The executable's icon resource `name` as Windows draws it at size x size: the best of its
// images for that size and the screen's colours, scaled by Windows only where it has none of
// that size. Null when the executable has no such icon.
QPixmap ExecutableIcon(const wchar_t* name, int size)
{
    const auto icon
        = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), name, IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    if (!icon)
        return {};
    const QImage image = QImage::fromHICON(icon);
    DestroyIcon(icon);
    return QPixmap::fromImage(image);
}

} // namespace

QIcon ApplicationIcon(const ApplicationIdentity& identity)
{
    if (!identity.nativeIcon.isEmpty()) {
        const std::wstring name = identity.nativeIcon.toStdWString();
        QIcon icon;
        for (const int size : ShellIconSizes())
            if (const QPixmap image = ExecutableIcon(name.c_str(), size); !image.isNull())
                icon.addPixmap(image);
        if (!icon.isNull())
            return icon;
    }
    if (identity.icon.isEmpty())
        return {};
    return IconFromPixels(ReadResource(identity.icon));
}
