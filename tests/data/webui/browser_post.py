#!/usr/bin/python3
# A real browser against the WebUI. Serves a page on 127.0.0.1 whose script POSTs a JSON
# playback command to http://127.0.0.1:9899/ (another origin, with a JSON body: the browser
# must send a CORS preflight first), opens it in headless Chromium through WebDriver and prints
# one JSON line: the status and text the page's script received, and the requests the browser
# made to the WebUI as its network log shows them (method and resource type).
# Usage: browser_post.py TIMELINE_ID
import functools
import http.server
import json
import os
import sys
import tempfile
import threading

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

PAGE = """<!doctype html><html><head><title>WebUI</title></head><body><script>
function done(status, text) {
  const p = document.createElement("pre");
  p.id = "answer";
  p.dataset.status = status;
  p.textContent = text;
  document.body.appendChild(p);
}
fetch("http://127.0.0.1:9899/", {
  method: "POST",
  headers: {"Content-Type": "application/json"},
  body: JSON.stringify({Playback: {VXId: %d, Value: "Play"}})
}).then(r => r.text().then(t => done(r.status, t)), e => done(0, String(e)));
</script></body></html>"""


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, format, *args):
        sys.stderr.write("page server: " + (format % args) + "\n")


def main():
    timeline = int(sys.argv[1])
    work = tempfile.mkdtemp(prefix="vx-webui-browser-")
    with open(os.path.join(work, "index.html"), "w") as page:
        page.write(PAGE % timeline)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(QuietHandler, directory=work))
    threading.Thread(target=server.serve_forever, daemon=True).start()

    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    # The browser runs as the namespace's root: its own sandbox needs setuid helpers it cannot
    # have there. GPU and /dev/shm are not needed for a page without drawing.
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--no-first-run", "--disable-extensions", "--user-data-dir=" + os.path.join(work, "profile")):
        options.add_argument(argument)
    options.set_capability("goog:loggingPrefs", {"performance": "ALL"})
    result = {"status": 0, "answer": "", "requests": []}
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    try:
        driver.set_page_load_timeout(30)
        driver.get("http://127.0.0.1:%d/index.html" % server.server_port)
        answer = WebDriverWait(driver, 30).until(lambda d: d.find_element(By.ID, "answer"))
        result["status"] = int(answer.get_attribute("data-status"))
        result["answer"] = driver.execute_script("return document.getElementById('answer').textContent")
        for entry in driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message.get("method") != "Network.requestWillBeSent":
                continue
            params = message["params"]
            if params["request"]["url"].startswith("http://127.0.0.1:9899"):
                result["requests"].append(params["request"]["method"] + " " + params.get("type", ""))
    finally:
        driver.quit()
        server.shutdown()
    print(json.dumps(result))


if __name__ == "__main__":
    main()
