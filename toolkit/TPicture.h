// What a picture area holds: its graphic, loaded from an embedded resource, or nothing.
#pragma once

#include "TJPEGImage.h"

#include <QString>
#include <memory>
#include <stdexcept>

class QPainter;
class QRect;

// A picture that cannot be loaded for a reason other than its JPEG data.
class PictureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TPicture {
public:
    // Takes the graphic from an embedded resource (":/..."); the program reads no files.
    // Throws PictureError when there is no such resource, JpegError when its header fails.
    void LoadFromResource(const QString& path);
    // Takes a stream as it is. Throws JpegError when its header fails.
    void LoadFromStream(const QByteArray& stream);

    bool Empty() const { return !graphic_; }
    TJPEGImage* Graphic() const { return graphic_.get(); }
    int Width() const { return graphic_ ? graphic_->Width() : 0; }
    int Height() const { return graphic_ ? graphic_->Height() : 0; }

    // Lets the graphic draw itself into destination; an empty picture draws nothing.
    void Draw(QPainter& painter, const QRect& destination);

private:
    std::unique_ptr<TJPEGImage> graphic_;
};
