#pragma once
// Frame capture of a 3D view: the view's last frame as an image of the view's
// own size (in device pixels), first scan line the top row.
class QImage;
class QOpenGLWidget;
class rBitmap;

// Reads the view's frame buffer, which holds the finished frame before it is
// shown, so the image never depends on what the screen shows or on a swap.
// A null image when the view has no context. The context that was current
// before is current again afterwards.
QImage CaptureViewImage(QOpenGLWidget* view);

// The w x h pixels at the origin of the current context's read buffer (a
// GL_COLOR_ATTACHMENT0 or GL_BACK) as a new bitmap of 3 bytes per pixel,
// rows top down; null when GL reports an error or there is no memory for
// the picture.
rBitmap* ReadColourBuffer(int w, int h, unsigned readBuffer);
