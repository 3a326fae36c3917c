#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora into a folder, one subfolder per target: the notebook fixtures
(whole logs, single records, card texts) and a few samples of what the Pavix CLI, the agent side and
Claude Code write."""
import json
import pathlib
import sys

root = pathlib.Path(__file__).resolve().parents[2]
out = pathlib.Path(sys.argv[1])

CALL = "0b8f3a52-1c7e-4b3a-9f0e-2d6c1a7b9e11"
STREAM = [
    '{"status":"stream_opened"}',
    '{"type":"call_started","call_id":"%s"}' % CALL,
    '{"type":"user_joined","name":"Ada"}',
    '{"id":"%s","state":"active","participants":[{"full_name":" Ada\\t"},{"full_name":"Grace"}]}' % CALL,
    '{"id":"%s","state":"ringing","participants":[]}' % CALL,
    '{"current_call":{"room":{"state":"connecting"}}}',
    '{"current_call":{"started_at":1767225600,"room":{"state":"connected"}}}',
    '{"type":"call_ended","call_id":"%s"}' % CALL,
    'not json',
]
# The records the app and the agent side append besides cards, on two cards with a shared id prefix.
NOTEBOOK = [
    '{"type":"note","id":"n1","title":"Budget","body":"**20 ms**","at":1000}',
    '{"type":"note","id":"n1","title":"Again","at":1100}',
    '{"type":"note","id":"n\\ud83d1","title":"Lone \\ud83d half","at":1200}',
    '{"type":"vote","note":"n1","vote":"down","reason":"off","source":"thumb","at":2000}',
    '{"type":"vote","note":"n1","vote":"up","source":"share","at":2100}',
    '{"type":"action","note":"n1","index":0,"state":"running","at":2200}',
    '{"type":"action","note":"n1","index":0,"state":"failed","text":"no","at":2300}',
    '{"type":"share","note":"n1","state":"posted","at":2400}',
    '{"type":"revise","note":"n1","title":"Budget moved","at":2500}',
    '{"type":"app","app":"com.x","name":"Keynote","capture":1,"at":2600}',
    '{"type":"app","app":"com.y","name":"Figma","capture":2,"at":2650}',
    '{"type":"vote","note":"n2","vote":"none","source":"thumb","at":2660}',
    '{"type":"status","text":"Reading","at":2700}',
    '{"type":"delete","note":"n1","at":2800}',
    '{"type":"topic","title":"Later","at":2900}',
    '{"type":"clear","at":3000}',
    '{"type":"note","id":"n2","title":"After the clear","options":[{"name":"A","pros":["p"],"cons":["c"],'
    '"state":"chosen"}],"at":3100}',
]
AGENT = [
    '{"phase":"connecting","at":1767225600}',
    '{"phase":"error","at":1767225600.25,"detail":"no wiki"}',
    '{"id":"agent-1","session_id":"s-1","pid":4242,"cwd":"/home/u/work","transcript":"/home/u/t.jsonl",'
    '"startedAt":1767225600,"listeningAt":1767225660.5,"lastCallAt":1767225000}',
    "\n".join([
        '{"type":"user","timestamp":"2026-01-01T00:00:00Z","message":{"content":"What did Ada decide?"}}',
        '{"type":"assistant","timestamp":"2026-01-01T00:00:02.5+01:00","message":{"content":'
        '[{"type":"text","text":"Looking"},{"type":"tool_use","name":"Read"}]}}',
        '{"type":"user","message":{"content":[{"type":"text","text":"<command-name>x</command-name>"}]}}',
        '{"type":"summary"}',
    ]),
]
TRUST = [
    '{}',
    '{"numStartups": 3, "projects": {"/home/u/work": {"allowedTools": [], "hasTrustDialogAccepted": false}},'
    ' "userID": "abc", "tipsHistory": {"a": 1.50, "b": [1, 2e3, -0.0]}}',
    '{"projects": {"/home/u/work": {"hasTrustDialogAccepted": "true"}}, "zebra": null}',
    '{"projects": [], "history": [[["deep"]]]}',
    '{"a": "\\u00e9\\ud83d\\ude00 \\"q\\" \\\\"}',
    '[1, 2]',
    '{broken',
]


# Words for each target's dictionary: the keys and values its readers compare against, which the fuzzer
# cannot see being compared inside Qt.
WORDS = {
    "LogFoldFuzz": [
        "type", "note", "id", "title", "body", "alert", "vote", "source", "reason", "state", "index", "text",
        "app", "capture", "name", "options", "pros", "cons", "links", "url", "sources", "actions", "label",
        "prompt", "to", "subject", "at", "topic", "call", "revise", "action", "share", "clear", "delete",
        "status", "up", "down", "none", "thumb", "read_aloud", "running", "done", "failed", "posted", "chosen",
        "dropped", "copy", "email", "open", "do", "https://", "\\ud83d",
    ],
    "CallWatcherFuzz": [
        "type", "status", "id", "state", "participants", "full_name", "current_call", "started_at", "room",
        "connecting", "connected", "active", "call_started", "call_ended", "stream_opened", "user_joined", CALL,
    ],
    "AgentRecordsFuzz": [
        "phase", "at", "detail", "id", "session_id", "sessionId", "pid", "cwd", "transcript", "startedAt",
        "listeningAt", "lastCallAt", "type", "user", "assistant", "message", "content", "text", "tool_use",
        "timestamp", "2026-01-01T00:00:00Z", "+01:00", "Base directory for this skill",
    ],
    "ClaudeTrustFuzz": ["projects", "hasTrustDialogAccepted", "true", "false", "null", "\\u", "[[[[", '{"a":'],
    "MarkdownFuzz": ["**", "__", "~~", "`", "``", "```", "[", "](", "<", ">", "&amp;", "&#", "|", "---", "# ", "- ",
                     "1. ", "https://", "www.", "\\"],
}
WORDS["SharedCardFuzz"] = WORDS["LogFoldFuzz"] + ["[[", "]]", "![[", "http://", "Error:", "403", "410"]


def write_dictionary(target, words):
    lines = ['"%s"' % word.replace("\\", "\\\\").replace('"', '\\"') for word in words]
    (out / (target + ".dict")).write_text("\n".join(lines) + "\n")


def write(target, name, data):
    folder = out / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


def main():
    for fixture in sorted((root / "resources" / "fixtures").glob("*.jsonl")):
        log = fixture.read_bytes()
        lines = log.splitlines()
        write("LogFoldFuzz", fixture.stem, b"\x07" + log)
        write("LogFoldFuzz", fixture.stem + "-half", b"\x01" + b"\n".join(lines[: len(lines) // 2]) + b"\n")
        for number, line in enumerate(lines):
            record = json.loads(line)
            if record.get("type") != "note":
                continue
            write("SharedCardFuzz", f"{fixture.stem}-{number}", b"\x00" + line)
            for key in ("title", "body"):
                if isinstance(record.get(key), str):
                    write("MarkdownFuzz", f"{fixture.stem}-{number}-{key}", b"\x00" + record[key].encode())
    write("LogFoldFuzz", "records", b"\x03" + "\n".join(NOTEBOOK).encode() + b"\n")
    write("MarkdownFuzz", "inline", b"\x00" + "**a** _b_ `c` ~~d~~ [e](https://x.org) <https://y.org> \\* &amp;".encode())
    write("CallWatcherFuzz", "stream", b"\x40\x03" + "\n".join(STREAM).encode() + b"\n")
    for number, sample in enumerate(AGENT):
        write("AgentRecordsFuzz", f"sample-{number}", sample.encode())
    for number, sample in enumerate(TRUST):
        write("ClaudeTrustFuzz", f"sample-{number}", sample.encode())
    for target, words in WORDS.items():
        write_dictionary(target, words)


main()
