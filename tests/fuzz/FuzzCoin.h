// Coin for the fuzz targets that unpack scenes: initialised once, with its
// read-error and debug reports silenced (broken scene texts are the point, and
// the reports would only flood the output).
#pragma once

#include <Inventor/SoDB.h>
#include <Inventor/SoInteraction.h>
#include <Inventor/errors/SoDebugError.h>
#include <Inventor/errors/SoReadError.h>

namespace fuzzcoin {

inline void IgnoreCoinMessage(const SoError*, void*) {}

// Initialises Coin, with node kits, draggers and manipulators as the viewer's
// binding has them when `interaction` is true. Returns true.
inline bool Initialise(bool interaction)
{
    SoDB::init();
    if (interaction)
        SoInteraction::init();
    SoReadError::setHandlerCallback(IgnoreCoinMessage, nullptr);
    SoDebugError::setHandlerCallback(IgnoreCoinMessage, nullptr);
    return true;
}

}  // namespace fuzzcoin
