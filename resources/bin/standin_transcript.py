"""Shared by the stand-ins of the agent side's kiv-recap and kiv-transcript: which call they speak of,
and that call's title and lines as the simulated Pavix build (tools/pavix-sim) keeps them, asked through
the build's CLI with `--format json capture transcript CALL`."""
import json
import os
import subprocess

CLI_NAMES = {"prod": "pavix", "staging": "pavix-staging", "dev": "pavix-dev"}


def data_root():
    root = os.environ.get("KIV_HOME", "")
    return root if root.startswith("/") else os.path.expanduser("~/.pavix/kiv")


def current_call():
    """(build, call) of the live call in call.json, else the call calls/current names, else None."""
    root = data_root()
    try:
        with open(os.path.join(root, "call.json"), encoding="utf-8") as handle:
            live = json.load(handle)
        if isinstance(live.get("call"), str) and live["call"]:
            return live.get("env") or "prod", live["call"]
    except (OSError, ValueError, AttributeError):
        pass
    try:
        with open(os.path.join(root, "calls", "current"), encoding="utf-8") as handle:
            name = handle.read().strip()
        if name:
            return os.environ.get("KIV_HOST") or "prod", name
    except OSError:
        pass
    return None


def cli_path(env):
    """The build's CLI where the companion looks for it, the link under the data root last."""
    name = CLI_NAMES.get(env)
    if name is None:
        return None
    for folder in ("/usr/local/bin", "/opt/homebrew/bin", os.path.join(data_root(), "pavix")):
        path = os.path.join(folder, name)
        if os.path.isfile(path) and os.access(path, os.X_OK):
            return path
    return None


def transcript(env, call):
    """The call's {"call", "title", "lines"} from the build's CLI; raises RuntimeError with a message."""
    cli = cli_path(env)
    if cli is None:
        raise RuntimeError("No Pavix CLI for the %s build." % env)
    try:
        done = subprocess.run([cli, "--format", "json", "capture", "transcript", call], capture_output=True,
                              timeout=10, check=False)
    except (OSError, subprocess.TimeoutExpired) as problem:
        raise RuntimeError("The Pavix CLI did not answer: %s" % problem) from None
    if done.returncode != 0:
        raise RuntimeError(done.stderr.decode("utf-8", "replace").strip() or "The Pavix CLI failed.")
    try:
        answer = json.loads(done.stdout)
    except ValueError:
        raise RuntimeError("The Pavix CLI printed no transcript.") from None
    if not isinstance(answer, dict) or not isinstance(answer.get("lines"), list):
        raise RuntimeError("The Pavix CLI printed no transcript.")
    return answer


def answer(value):
    print(json.dumps(value))
