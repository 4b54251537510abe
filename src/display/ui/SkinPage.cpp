/*
 * Forwards this page's paint and resize events to its CSkinFace base's PaintFace and FaceResized.
 */
#include "display/ui/SkinPage.h"

CSkinPage::CSkinPage(QWidget* parent) : QWidget(parent), CSkinFace(this) {}

void CSkinPage::paintEvent(QPaintEvent*)
{
    PaintFace();
}

void CSkinPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FaceResized();
}
