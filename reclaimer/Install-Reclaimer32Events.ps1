<#
.SYNOPSIS
  Registers Reclaimer32's event manifest, so that event consumers (Event Viewer, wevtutil,
  tracerpt, TDH-based tools) can decode the events of the Reclaimer32-HeapReaper provider.

.DESCRIPTION
  Run from an elevated PowerShell prompt ("Run as administrator"), in the folder that holds
  reclaimer32.man (the source folder reclaimer\ or the installed share\doc\DemoSystem\events):

    powershell -ExecutionPolicy Bypass -File .\Install-Reclaimer32Events.ps1

  The script
    1. refuses to run without administrator rights;
    2. creates the destination folder (default "%ProgramFiles%\Reclaimer32");
    3. puts the resource DLL Reclaimer32Events.dll there: it copies the one given with
       -ResourceDll, or the one lying beside this script, or else builds it from the manifest
       with the Windows SDK's mc.exe, rc.exe and link.exe, which must be on the PATH (run the
       script from a "Developer PowerShell for VS" or after vcvarsall.bat x86);
    4. copies the manifest there and registers it with
       wevtutil im <manifest> /rf:<dll> /mf:<dll>
       after removing an earlier registration of the same manifest.
  Uninstall-Reclaimer32Events.ps1 undoes all of it.

.PARAMETER Destination
  Folder for the resource DLL and the registered copy of the manifest.

.PARAMETER ResourceDll
  An already built Reclaimer32Events.dll to copy instead of building one.
#>
[CmdletBinding()]
param(
    [string] $Destination = (Join-Path $env:ProgramFiles 'Reclaimer32'),
    [string] $ResourceDll = ''
)

Set-StrictMode -Version 3
$ErrorActionPreference = 'Stop'

$ManifestName = 'reclaimer32.man'
$DllName = 'Reclaimer32Events.dll'

function Test-Elevated {
    $identity = [Security.Principal.WindowsIdentity]::GetCurrent()
    $principal = New-Object Security.Principal.WindowsPrincipal($identity)
    return $principal.IsInRole([Security.Principal.WindowsBuiltInRole]::Administrator)
}

# A path as a full file-system path, relative ones taken from the prompt's current location.
function Resolve-FullPath([string] $Path) {
    return $ExecutionContext.SessionState.Path.GetUnresolvedProviderPathFromPSPath($Path)
}

# Paths compared as full names: the script may run from the destination folder itself.
function Test-SamePath([string] $a, [string] $b) {
    return (Resolve-FullPath $a).TrimEnd('\') -ieq (Resolve-FullPath $b).TrimEnd('\')
}

# Runs a native tool and stops the script when it fails.
function Invoke-Tool([string] $Tool, [string[]] $Arguments) {
    & $Tool @Arguments
    if ($LASTEXITCODE -ne 0) { throw "$Tool $($Arguments -join ' ') failed with exit code $LASTEXITCODE" }
}

# Compiles the manifest into a resource-only DLL (the event templates and message strings).
function Build-ResourceDll([string] $Manifest, [string] $Output) {
    foreach ($tool in 'mc.exe', 'rc.exe', 'link.exe') {
        if (-not (Get-Command $tool -ErrorAction SilentlyContinue)) {
            throw "$tool is not on the PATH: run this script from a Visual Studio developer prompt (x86), or pass -ResourceDll with a built $DllName."
        }
    }
    $work = Join-Path ([IO.Path]::GetTempPath()) ('Reclaimer32Events-' + [guid]::NewGuid().ToString('N'))
    New-Item -ItemType Directory -Path $work | Out-Null
    Push-Location $work
    try {
        Copy-Item -LiteralPath $Manifest -Destination (Join-Path $work $ManifestName)
        # mc writes reclaimer32.rc, reclaimer32.h, reclaimer32TEMP.BIN and MSG00001.bin here.
        Invoke-Tool 'mc.exe' @('-um', $ManifestName)
        Invoke-Tool 'rc.exe' @('/nologo', 'reclaimer32.rc')
        Invoke-Tool 'link.exe' @('/nologo', '/dll', '/noentry', '/machine:x86', 'reclaimer32.res', "/out:$DllName")
        Copy-Item -LiteralPath (Join-Path $work $DllName) -Destination $Output -Force
    }
    finally {
        Pop-Location
        Remove-Item -LiteralPath $work -Recurse -Force -ErrorAction SilentlyContinue
    }
}

if (-not (Test-Elevated)) {
    [Console]::Error.WriteLine('Registering an event manifest needs administrator rights: run this script from an elevated prompt.')
    exit 5  # ERROR_ACCESS_DENIED
}

$Destination = Resolve-FullPath $Destination
if ($ResourceDll -ne '') { $ResourceDll = Resolve-FullPath $ResourceDll }

$manifest = Join-Path $PSScriptRoot $ManifestName
if (-not (Test-Path -LiteralPath $manifest)) { throw "$ManifestName was not found beside this script in $PSScriptRoot." }

New-Item -ItemType Directory -Path $Destination -Force | Out-Null
$targetDll = Join-Path $Destination $DllName
$targetManifest = Join-Path $Destination $ManifestName

if ($ResourceDll -eq '') {
    $beside = Join-Path $PSScriptRoot $DllName
    if (Test-Path -LiteralPath $beside) { $ResourceDll = $beside }
}
if ($ResourceDll -ne '') {
    if (-not (Test-SamePath $ResourceDll $targetDll)) {
        Write-Host "Copying $ResourceDll to $targetDll"
        Copy-Item -LiteralPath $ResourceDll -Destination $targetDll -Force
    }
}
else {
    Write-Host "Building $DllName from $manifest"
    Build-ResourceDll $manifest $targetDll
}
if (-not (Test-SamePath $manifest $targetManifest)) {
    Copy-Item -LiteralPath $manifest -Destination $targetManifest -Force
}

# An earlier registration of the provider would keep its old resource paths. Removing one that
# does not exist fails harmlessly; its message is not shown.
$ErrorActionPreference = 'Continue'
& wevtutil.exe um $targetManifest 2>&1 | Out-Null
$ErrorActionPreference = 'Stop'
Invoke-Tool 'wevtutil.exe' @('im', $targetManifest, "/rf:$targetDll", "/mf:$targetDll")

Write-Host "Registered the Reclaimer32-HeapReaper provider {8CB147A0-844A-42F7-9BF1-048C13AB8DA5}."
Write-Host "Check with: wevtutil gp Reclaimer32-HeapReaper"
