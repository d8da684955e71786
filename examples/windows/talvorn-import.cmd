@echo off
rem The daily import that talvorn-import.xml schedules: PCBoard's folder, the folder of
rem TALVORN.CFG and TALVORN.ADD, the folder the run starts in (where a KOVA path that is not set
rem finds USERS.KVA), and a file that keeps each run's final screen and messages.
set PCB=C:\PCB
set TALVORN_DIR=C:\TALVORN
cd /d C:\KOVA
"C:\TALVORN\bin\talvorn.exe" >> "C:\TALVORN\talvorn.txt" 2>&1
rem The task's last result is talvorn's exit status (75: the board was in use, try later).
exit /b %ERRORLEVEL%
