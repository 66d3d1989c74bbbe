#pragma once

#include <QObject>

// Placeholder: the image-cell engine is built with the image cells.
namespace Engine
{
class ImageCellEngine : public QObject
{
    Q_OBJECT
};
} // namespace Engine
