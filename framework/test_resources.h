// The resources of the framework's own tests (test_resources.rc): an outer dialog with two boxes
// and a menu, and an inner dialog with a default push button. On Windows the test program carries
// them as real resources; elsewhere the build reads the script into FrameworkTestResources().
#pragma once

#define IDD_TEST_OUTER \
  500  // extended template, menu IDR_TEST_MENU, boxes IDC_TEST_NUMBER, IDC_TEST_TEXT
#define IDD_TEST_INNER 501  // plain template, an OK button
#define IDR_TEST_MENU 600   // "&Test" with IDM_TEST_STEP and IDM_TEST_INNER
#define IDM_TEST_STEP 700   // a step of the outer dialog
#define IDM_TEST_INNER 701  // opens the inner dialog
#define IDC_TEST_NUMBER 10  // integer box
#define IDC_TEST_TEXT 11    // text box

#ifndef RC_INVOKED
#include "framework/resource.h"

namespace framework_test {

inline constexpr UINT kDlgOuter = IDD_TEST_OUTER;
inline constexpr UINT kDlgInner = IDD_TEST_INNER;
inline constexpr UINT kMenu = IDR_TEST_MENU;
inline constexpr UINT kCmdStep = IDM_TEST_STEP;
inline constexpr UINT kCmdInner = IDM_TEST_INNER;
inline constexpr int kIdNumber = IDC_TEST_NUMBER;
inline constexpr int kIdText = IDC_TEST_TEXT;

}  // namespace framework_test

const AfxResourceTable& FrameworkTestResources();
#endif
