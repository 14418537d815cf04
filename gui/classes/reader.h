#pragma once
#include <cstddef>
#include <cstdint>

class TComponent;

// Builds `root`'s owned components from a binary description and sets every stored property,
// binding fields and On... handlers of the root by name. A property that fails raises EReadError
// "Error reading <component>.<property>: <message>"; a stream that does not read raises EReadError.
void ReadComponent(TComponent& root, const uint8_t* data, size_t size);
