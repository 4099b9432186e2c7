"""The Python example of the repository's README runs as shown."""

import re
from pathlib import Path

import pytest

from conftest import run_python

README = Path(__file__).resolve().parents[2] / "README.md"


def test_the_readme_example_runs(tmp_path):
    if not README.is_file():
        pytest.skip("no README.md beside the python folder")
    section = README.read_text(encoding="utf-8").split("\n## Python\n", 1)[1]
    example = re.search(r"\n```python\n(.*?)\n```\n", section, re.DOTALL).group(1)
    out = run_python(example, cwd=tmp_path)
    assert "refused" in out
    assert "['Viewport']" in out
    text = (tmp_path / "scene.ini").read_text(encoding="utf-8")
    assert "Background=0.1 0.2 0.25" in text and "Width" not in text
