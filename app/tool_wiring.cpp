/*
 * Builds the editor tool with a write-back callback that updates main's list tree, then gives main
 * two launchers, each holding its own copy of the tool.
 */
#include "app/tool_wiring.h"

#include "app/engine/app_context.h"
#include "app/ui/list_tree.h"
#include "app/ui/main_window.h"
#include "app/ui/tool_launcher.h"

EditorTool WireEditor(MainWindow& main, AppContext& ctx) {
  // main is captured by reference, so main must outlive the tool and every copy of it.
  EditorTool tool(&main, ctx, [&main](const EditTarget& target, const WriteBackResult& r) {
    main.tree()->ApplyEditedBars(target.list, target.ticker, r.values, r.nodeText);
  });
  main.tools().SetEditor({[tool]() mutable { tool.EditFile(); },
                          [tool](const ListData& list, const TTickerRecord& ticker) mutable {
                            tool.EditTicker(EditTargetOf(list, ticker));
                          }});
  return tool;
}
