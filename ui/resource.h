// Numbers of orLexmon's resources: dialogs, menu, icon, menu commands and controls. Read by the
// resource script (orlexmon.rc) as well as by the C++ sources, so only #define lines here.
#pragma once

#define IDD_ABOUT 100          // the About box
#define IDD_KEYWORD_CHECK 102  // the main window
#define IDI_APP 128            // the application icon
#define IDR_MAIN_MENU 129      // the main window's menu bar

// Menu commands. The last two are the check run's own steps (run/check_run.h), which the run
// posts to the window and the menu "TEST" sends by hand.
#define IDM_EXIT 32771           // "終了(&X)": ends the window like IDOK
#define IDM_ABOUT 32772          // "ﾊﾞｰｼﾞｮﾝ情報(&A) ..": the About box
#define IDM_NEXT_USER 32773      // "ユーザー切り替え": the next-user step
#define IDM_CHECK_MESSAGE 32774  // "メッセージチェック": the next-message step

// The main window's seven read-only boxes.
#define IDC_USER 1000            // user line
#define IDC_MESSAGE_COUNT 1001   // messages seen in the folder
#define IDC_HIT_TOTAL 1002       // hits of the newly scored messages
#define IDC_POINT_TOTAL 1003     // points of the user
#define IDC_DESTINATION 1004     // destination of the current message
#define IDC_TITLE 1005           // title of the current message
#define IDC_MESSAGE_POINTS 1006  // points of the latest newly scored message
#define IDC_STATIC (-1)          // a control without an identifier
