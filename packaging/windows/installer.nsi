; Rozdíly's Windows installer: per user without administrator rights, a Start-menu entry, an uninstaller in Apps.
; makensis is given VERSION, VERSION4 (four numbers), PUBLISHER, APP_ID, DESCRIPTION (the Start-menu entry's),
; STAGE (the files to install), ICON, PICTURE (beside the welcome and finish pages) and OUTFILE with -D.
;
; Exit codes, of the installer and of the uninstaller run in place (uninstall.exe /S _?=FOLDER; run
; otherwise it copies itself away and ends at once with 0):
;   0  installed, or removed
;   1  cancelled by the player
;   2  stopped because a file could not be written or removed (nothing is reported as done)
;   3  the game is running from the folder: nothing was changed (in silent mode nobody can be asked
;      to end it)
;   4  the copy installed before could not be removed: the new one was not installed
Unicode true
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include "MUI2.nsh"
!include "LogicLib.nsh"

!define NAME "Rozdíly"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP_ID}"
!define SHORTCUT "$SMPROGRAMS\${NAME}.lnk"
!define EXIT_FILE_FAILED 2
!define EXIT_GAME_RUNNING 3
!define EXIT_PREVIOUS_STAYED 4

Name "${NAME}"
OutFile "${OUTFILE}"
BrandingText "${NAME} ${VERSION}"
; Programs installed for one user live under the user's local application data, where Windows
; itself puts them.
InstallDir "$LOCALAPPDATA\Programs\Rozdily"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
; A file that cannot be written stops the installation: it is never skipped.
AllowSkipFiles off

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey /LANG=1029 "ProductName" "${NAME}"
VIAddVersionKey /LANG=1029 "FileDescription" "Instalace hry ${NAME}"
VIAddVersionKey /LANG=1029 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1029 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1029 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1029 "LegalCopyright" "© ${PUBLISHER}, GPL-3.0-or-later"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${PICTURE}"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${PICTURE}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\rozdily.exe"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_UNPAGE_FINISH
!insertmacro MUI_LANGUAGE "Czech"

; Waits until the game no longer runs from FOLDER, asking the player to end it; ends the installer
; or uninstaller with EXIT_GAME_RUNNING when the player will not, or cannot be asked (silent mode).
; Windows keeps a running program's file from being written, so that is how it is told.
!macro WaitForGameToEnd UN
Function ${UN}WaitForGameToEnd
  Exch $0 ; FOLDER
  Push $1
  ${Do}
    ${IfNot} ${FileExists} "$0\rozdily.exe"
      ${Break}
    ${EndIf}
    ClearErrors
    FileOpen $1 "$0\rozdily.exe" a
    ${IfNot} ${Errors}
      FileClose $1
      ${Break}
    ${EndIf}
    ${If} ${Silent}
      SetErrorLevel ${EXIT_GAME_RUNNING}
      Quit
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Hra ${NAME} je spuštěná ze složky $0.$\r$\n$\r$\nUkončete ji a zvolte Opakovat." IDRETRY retry
    SetErrorLevel ${EXIT_GAME_RUNNING}
    Quit
    retry:
  ${Loop}
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro WaitForGameToEnd ""
!insertmacro WaitForGameToEnd "un."

Function .onInit
  SetShellVarContext current
  SetRegView 64
FunctionEnd

Function un.onInit
  SetShellVarContext current
  SetRegView 64
FunctionEnd

!include "${STAGE}.uninstall.nsh"

; Stops the installation or removal with CODE once MESSAGE is shown: the page then says it did not
; finish.
!macro Fail CODE MESSAGE
  DetailPrint "${MESSAGE}"
  ${IfNot} ${Silent}
    MessageBox MB_OK|MB_ICONSTOP "${MESSAGE}"
  ${EndIf}
  SetErrorLevel ${CODE}
  Abort
!macroend

Section
  ; The copy installed before, wherever it is, goes first, by its own uninstaller run in place, so
  ; that one copy and one uninstall entry remain whichever folder is chosen now.
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  Push "$INSTDIR"
  Call WaitForGameToEnd
  ${If} $0 != ""
  ${AndIf} ${FileExists} "$0\uninstall.exe"
    Push "$0"
    Call WaitForGameToEnd
    DetailPrint "Odebírá se dříve nainstalovaná kopie ze složky $0"
    ClearErrors
    ExecWait '"$0\uninstall.exe" /S _?=$0' $1
    ${If} ${Errors}
    ${OrIf} $1 != 0
      !insertmacro Fail ${EXIT_PREVIOUS_STAYED} "Dříve nainstalovanou kopii hry ve složce $0 se nepodařilo odebrat (kód $1)."
    ${EndIf}
    ; Run in place, the uninstaller cannot remove itself.
    Delete "$0\uninstall.exe"
    RMDir "$0"
  ${EndIf}

  SetOutPath "$INSTDIR"
  ClearErrors
  File /r "${STAGE}/*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ${If} ${Errors}
    ; What was written of this copy goes again: no copy without its uninstaller stays behind.
    !insertmacro DeleteInstalledFiles
    !insertmacro RemoveInstalledFolders
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    !insertmacro Fail ${EXIT_FILE_FAILED} "Soubory hry se do složky $INSTDIR nepodařilo zapsat."
  ${EndIf}
  CreateShortcut "${SHORTCUT}" "$INSTDIR\rozdily.exe" "" "$INSTDIR\rozdily.ico" 0 SW_SHOWNORMAL "" "${DESCRIPTION}"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\rozdily.ico"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Comments" "${DESCRIPTION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  SectionGetSize 0 $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Only what the installer put there goes: the folder itself only if nothing else is left in it. A
; file that cannot be removed keeps the uninstall entry, so that the player can try again.
Section "Uninstall"
  Push "$INSTDIR"
  Call un.WaitForGameToEnd
  ClearErrors
  !insertmacro DeleteInstalledFiles
  ${If} ${Errors}
    !insertmacro Fail ${EXIT_FILE_FAILED} "Některé soubory hry ve složce $INSTDIR se nepodařilo odebrat."
  ${EndIf}
  !insertmacro RemoveInstalledFolders
  Delete "${SHORTCUT}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
