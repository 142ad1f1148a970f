#include "engine/ui/ScreenCollector.h"

#include "engine/Gui.h"
#include "engine/Scene.h"
#include "engine/backends/ScreenFrame.h"

namespace engine {

void CollectScreen(const Scene&, ScreenFrame& out) {
    out.items.clear();
    out.gui = GUI::items();
}

}  // namespace engine
