// The viewer's sections of the project file (.VXP); the container is engine/project.h.
#pragma once

#include "engine/project.h"

class ViewerApp;

// Sections 3 to 6: marks, colours, window, zoom, title and F1 word.
int saveViewToProject(ViewerApp& app, ProjectFile& project);
int loadViewFromProject(ViewerApp& app, ProjectFile& project);
