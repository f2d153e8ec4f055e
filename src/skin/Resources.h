#pragma once
// The skin's compiled-in resources (pictures and theme) live in a static library: the linker keeps them
// only when something registers them, so everything that reads ":/pictures" or ":/theme" calls this first.

namespace lexora::skin {

void EnsureResources();

} // namespace lexora::skin
