/*
 * Prints what a headless viewer shows after opening ALPHA from the sample library and taking two
 * queued keys: all 25 screen rows, then the pane's line, column and word.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include "engine/libraryset.h"
#include "platform/screen.h"
#include "platform/keyboard.h"
#include "viewer/app.h"
#include "viewer/helppane.h"
#include "viewer/v1_fixture.h"
using namespace v1test;
TEST(Explore, Show) {
  TempDir dir; ViewerFixture v; 
  std::string lib = makeLibrary(dir, "a.qz", "a.asm", sampleSource());
  v.makeViewer(); v.set->openLibrary(lib.c_str(), nullptr); v.set->loadAll();
  currentSink = v.app;
  v.app->redrawFrame();
  v.app->showWord("ALPHA", 1);
  keyboardPush(0x0F09); keyboardPush(0x0F09);
  v.app->show();
  for (int r = 0; r < 25; ++r) printf("%2d|%s|\n", r, screenRowText(r).c_str());
  printf("line %u col %u cur %s\n", v.app->pane->lineNo, v.app->pane->col, v.set->currentText());
  // The recorder takes over again before v's destructor runs.
  currentSink = &v.sink;
}
