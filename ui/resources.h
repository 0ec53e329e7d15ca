// orLexmon's resources as data: the two dialog templates, the menu bar, the icon and the version
// block of the resource script ui/orlexmon.rc, read from it at build time. All texts are
// code-page-932 bytes and every resource is Japanese (0x0411).
//
//   AfxSetResources(&OrLexmonResources());   // before the first window is made
#pragma once

#include "framework/resource.h"

const AfxResourceTable& OrLexmonResources();
