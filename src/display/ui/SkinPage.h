#pragma once
#include "display/ui/SkinFace.h"

#include <QWidget>

// A page in the program's dark look (see CSkinFace) for a tab of a skinned dialog.
class CSkinPage : public QWidget, public CSkinFace
{
    Q_OBJECT
public:
    explicit CSkinPage(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};
