; Rozdíly's Windows installer: per user without administrator rights, a Start-menu entry, an uninstaller in Apps.
; makensis is given VERSION, VERSION4 (four numbers), PUBLISHER, APP_ID, DESCRIPTION (the Start-menu entry's),
; STAGE (the files to install), ICON, PICTURE (beside the welcome and finish pages) and OUTFILE with -D.
;
; Exit codes, of the installer and of the uninstaller run in place (uninstall.exe /S _?=FOLDER, as the
; uninstall entry's QuietUninstallString runs it; run otherwise it copies itself away and ends at once
; with 0):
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
!include "nsDialogs.nsh"
!include "FileFunc.nsh"

!define NAME "Rozdíly"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP_ID}"
!define SHORTCUT "$SMPROGRAMS\${NAME}.lnk"
!define EXIT_FILE_FAILED 2
!define EXIT_GAME_RUNNING 3
!define EXIT_PREVIOUS_STAYED 4
; The uninstall entry's own value: the outermost folder of the install path that the installer made,
; empty when the install folder was there before.
!define CREATED_FOLDER_VALUE "RozdilyCreatedFolder"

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
; The page before the files are written says so on its button, as the game-running page between does.
!define MUI_PAGE_CUSTOMFUNCTION_SHOW NameNextButtonInstall
!insertmacro MUI_PAGE_DIRECTORY
Page custom GameRunningPage GameRunningPageLeave
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!define MUI_PAGE_CUSTOMFUNCTION_SHOW un.NameNextButtonUninstall
!insertmacro MUI_UNPAGE_CONFIRM
UninstPage custom un.GameRunningPage un.GameRunningPageLeave
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_UNPAGE_FINISH
!insertmacro MUI_LANGUAGE "Czech"

; Pushes the folder the game runs from, or "" when it runs from neither the install folder nor,
; for the installer, the folder of the copy installed before. Windows keeps a running program's file
; from being written, so that is how it is told.
!macro GameRunningFolder UN
Function ${UN}GameRunningFolder
  Push $0
  Push $1
  Push $2
  StrCpy $0 "$INSTDIR"
  StrCpy $2 ""
  ${Do}
    ${If} ${FileExists} "$0\rozdily.exe"
      ClearErrors
      FileOpen $1 "$0\rozdily.exe" a
      ${If} ${Errors}
        StrCpy $2 $0
        ${Break}
      ${EndIf}
      FileClose $1
    ${EndIf}
    !if "${UN}" == ""
      ReadRegStr $1 HKCU "${UNINSTALL_KEY}" "InstallLocation"
      ${If} $1 != ""
      ${AndIf} $1 != $0
        StrCpy $0 $1
        ${Continue}
      ${EndIf}
    !endif
    ${Break}
  ${Loop}
  ; The folder in place of the saved $2 on the stack, the saved $0 and $1 back.
  Exch $2
  Exch
  Pop $1
  Exch
  Pop $0
FunctionEnd
!macroend
!insertmacro GameRunningFolder ""
!insertmacro GameRunningFolder "un."

; The page shown, before anything is changed, only while the game runs from a folder about to be
; written: the player ends it and goes on with the button the text names, which the page names so
; itself; the buttons are the installer's own, in Czech, whatever the system's language.
Var GameRunningText
!macro GameRunningPage UN BUTTON
Function ${UN}GameRunningPage
  Call ${UN}GameRunningFolder
  Pop $0
  ${If} $0 == ""
    Abort
  ${EndIf}
  !insertmacro MUI_HEADER_TEXT "Hra je spuštěná" "Hru ${NAME} je třeba před pokračováním ukončit."
  nsDialogs::Create 1018
  Pop $1
  ${NSD_CreateLabel} 0 0 100% 100% "Hra ${NAME} je spuštěná ze složky $0.$\r$\n$\r$\nUkončete ji a zvolte ${BUTTON}."
  Pop $GameRunningText
  GetDlgItem $1 $HWNDPARENT 1
  SendMessage $1 ${WM_SETTEXT} 0 "STR:&${BUTTON}"
  nsDialogs::Show
FunctionEnd

Function ${UN}GameRunningPageLeave
  Call ${UN}GameRunningFolder
  Pop $0
  ${If} $0 != ""
    ${NSD_SetText} $GameRunningText "Hra ${NAME} je stále spuštěná ze složky $0.$\r$\n$\r$\nUkončete ji a zvolte ${BUTTON}."
    Abort
  ${EndIf}
FunctionEnd
!macroend
!insertmacro GameRunningPage "" "Instalovat"
!insertmacro GameRunningPage "un." "Odinstalovat"

Function NameNextButtonInstall
  GetDlgItem $0 $HWNDPARENT 1
  SendMessage $0 ${WM_SETTEXT} 0 "STR:$(^InstallBtn)"
FunctionEnd

Function un.NameNextButtonUninstall
  GetDlgItem $0 $HWNDPARENT 1
  SendMessage $0 ${WM_SETTEXT} 0 "STR:$(^UninstallBtn)"
FunctionEnd

; Ends the installer or uninstaller with EXIT_GAME_RUNNING, changing nothing, while the game runs
; from a folder about to be written: the game may have been started after its page, and in silent
; mode nobody can be asked to end it. The box's one button, OK, needs no naming in its text.
!macro StopIfGameRunning UN WHAT
  Call ${UN}GameRunningFolder
  Pop $0
  ${If} $0 != ""
    ${IfNot} ${Silent}
      MessageBox MB_OK|MB_ICONSTOP "Hra ${NAME} je spuštěná ze složky $0. Nic se nezměnilo: ukončete ji a spusťte ${WHAT} znovu."
    ${EndIf}
    SetErrorLevel ${EXIT_GAME_RUNNING}
    Quit
  ${EndIf}
!macroend

; Removes the empty folders above FOLDER up to TOP, the outermost one the installer made (TOP itself
; included); nothing when TOP is empty or does not hold FOLDER. Only empty folders go; with
; RMDIR_OPTION /REBOOTOK, those not empty yet are tried again at the next start of Windows.
!macro RemoveCreatedParents FOLDER TOP RMDIR_OPTION
  Push $0
  Push $1
  Push $2
  StrCpy $0 "${FOLDER}"
  StrLen $1 "${TOP}"
  StrCpy $2 $0 $1
  ${If} $1 > 0
  ${AndIf} $2 == "${TOP}"
    ; TOP must end at one of FOLDER's separators, not inside a name.
    StrCpy $2 $0 1 $1
    ${If} $2 == ""
    ${OrIf} $2 == "\"
      ${Do}
        ${GetParent} $0 $0
        StrLen $2 $0
        ${If} $2 < $1
          ${Break}
        ${EndIf}
        RMDir ${RMDIR_OPTION} $0
      ${Loop}
    ${EndIf}
  ${EndIf}
  Pop $2
  Pop $1
  Pop $0
!macroend

; The copy that uninstall.exe, started without _?=, makes of itself among the temporary files and
; runs (~nsuN.tmp\Un.exe): its maker has it removed at the next start of Windows, but asks for the
; folder before the file in it, which leaves the folder. Asked for again, after, the folder goes too.
Function un.RemoveTemporaryCopyAtRestart
  ${GetFileName} "$EXEDIR" $0
  StrCpy $1 $0 4
  StrCpy $2 $0 "" -4
  ${If} $1 == "~nsu"
  ${AndIf} $2 == ".tmp"
    RMDir /REBOOTOK "$EXEDIR"
  ${EndIf}
FunctionEnd

Function .onInit
  SetShellVarContext current
  SetRegView 64
FunctionEnd

Function un.onInit
  SetShellVarContext current
  SetRegView 64
  ; Whether the uninstall is done or cancelled.
  Call un.RemoveTemporaryCopyAtRestart
  SetRebootFlag false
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

Var CreatedFolder

Section
  !insertmacro StopIfGameRunning "" "instalaci"
  ; The copy installed before, wherever it is, goes first, by its own uninstaller run in place, so
  ; that one copy and one uninstall entry remain whichever folder is chosen now. It runs from a copy
  ; among this installer's temporary files, which go when the installer ends, so that it can remove
  ; its own file as well.
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} ${FileExists} "$0\uninstall.exe"
    DetailPrint "Odebírá se dříve nainstalovaná kopie ze složky $0"
    InitPluginsDir
    ClearErrors
    CopyFiles /SILENT "$0\uninstall.exe" "$PLUGINSDIR\uninstall.exe"
    ExecWait '"$PLUGINSDIR\uninstall.exe" /S _?=$0' $1
    ${If} ${Errors}
    ${OrIf} $1 != 0
      !insertmacro Fail ${EXIT_PREVIOUS_STAYED} "Dříve nainstalovanou kopii hry ve složce $0 se nepodařilo odebrat (kód $1)."
    ${EndIf}
    Delete "$PLUGINSDIR\uninstall.exe"
    ; An uninstaller of an older copy may have left its folder.
    Delete "$0\uninstall.exe"
    RMDir "$0"
  ${EndIf}

  ; The outermost folder of the install path not there yet, which the uninstaller removes again.
  StrCpy $0 "$INSTDIR"
  StrCpy $CreatedFolder ""
  ${DoUntil} ${FileExists} "$0\*.*"
    StrCpy $CreatedFolder $0
    ${GetParent} $0 $0
  ${LoopUntil} $0 == ""

  SetOutPath "$INSTDIR"
  ClearErrors
  File /r "${STAGE}/*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ${If} ${Errors}
    ; What was written of this copy goes again: no copy without its uninstaller stays behind.
    !insertmacro DeleteInstalledFiles
    !insertmacro RemoveInstalledFolders
    Delete "$INSTDIR\uninstall.exe"
    SetOutPath "$TEMP"
    RMDir "$INSTDIR"
    !insertmacro RemoveCreatedParents "$INSTDIR" "$CreatedFolder" ""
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
  ; Run in place, the uninstaller ends when its work is done, with its exit code.
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S _?=$INSTDIR'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "${CREATED_FOLDER_VALUE}" "$CreatedFolder"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  SectionGetSize 0 $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Only what the installer put there goes: the folder itself, and those above it that the installer
; made, only if nothing else is left in them. A file that cannot be removed keeps the uninstall
; entry, so that the player can try again.
Section "Uninstall"
  !insertmacro StopIfGameRunning "un." "odinstalaci"
  ReadRegStr $R0 HKCU "${UNINSTALL_KEY}" "${CREATED_FOLDER_VALUE}"
  ClearErrors
  !insertmacro DeleteInstalledFiles
  ${If} ${Errors}
    !insertmacro Fail ${EXIT_FILE_FAILED} "Některé soubory hry ve složce $INSTDIR se nepodařilo odebrat."
  ${EndIf}
  !insertmacro RemoveInstalledFolders
  Delete "${SHORTCUT}"
  ; A folder that is the current one cannot be removed.
  SetOutPath "$TEMP"
  ; Compared as full paths: the folder may be given with a separator at its end.
  GetFullPathName $1 "$INSTDIR\uninstall.exe"
  GetFullPathName $2 "$EXEPATH"
  ${If} $1 == $2
    ; Run in place (uninstall.exe _?=FOLDER, as the QuietUninstallString runs it, so that its exit
    ; code is the uninstall's), the uninstaller's own file can be neither removed nor moved while it
    ; runs, as it keeps the file open to read itself: it goes at the next start of Windows, and the
    ; folders after it.
    Delete /REBOOTOK "$EXEPATH"
    RMDir /REBOOTOK "$INSTDIR"
    !insertmacro RemoveCreatedParents "$INSTDIR" "$R0" /REBOOTOK
  ${Else}
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    !insertmacro RemoveCreatedParents "$INSTDIR" "$R0" ""
  ${EndIf}
  ; Removal at the next start is all that was asked: no restart is offered for it.
  SetRebootFlag false
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
