// Where the main window meets the tools: the one place that knows both, so
// that neither room includes the other. The program and the tests that drive
// the main window wire it the same way.
#ifndef MIRABAR_APP_TOOL_WIRING_H
#define MIRABAR_APP_TOOL_WIRING_H

#include "app/tools/editor/editor_tool.h"

struct AppContext;
class MainWindow;

// Gives main the data editor: its two buttons open the tool, and a write-back
// refreshes the ticker's node. The tool's windows are main's children.
EditorTool WireEditor(MainWindow& main, AppContext& ctx);

#endif
