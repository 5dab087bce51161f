import type { ComponentChildren } from 'preact';
import { t } from '../../i18n/i18n';

/* The tree the core renders a note body into. Every text reaches the page as a text node and every
   link target is a web or mail address the core has checked, so no note can put markup on the page. */
type Inline =
  | { type: 'text'; text: string }
  | { type: 'break' }
  | { type: 'code'; text: string }
  | { type: 'strong' | 'emphasis' | 'strike'; children: Inline[] }
  | { type: 'link'; href: string; title?: string; children: Inline[] };

interface ListItem {
  line: number;
  task: boolean;
  checked: boolean;
  children: Block[];
}

type Block =
  | { type: 'code'; info: string; text: string }
  | { type: 'heading'; level: number; children: Inline[] }
  | { type: 'rule' }
  | { type: 'quote'; children: Block[] }
  | { type: 'paragraph'; children: Inline[] }
  | { type: 'list'; ordered: boolean; start: number; items: ListItem[] };

function inlines(nodes: Inline[]): ComponentChildren {
  return nodes.map((node, index) => {
    switch (node.type) {
      case 'text':
        return node.text;
      case 'break':
        return <br key={index} />;
      case 'code':
        return <code key={index}>{node.text}</code>;
      case 'strong':
        return <strong key={index}>{inlines(node.children)}</strong>;
      case 'emphasis':
        return <em key={index}>{inlines(node.children)}</em>;
      case 'strike':
        return <s key={index}>{inlines(node.children)}</s>;
      case 'link':
        // Followed only by a click: the desktop opens it outside the app, without opener or referrer.
        return (
          <a key={index} href={node.href} title={node.title} target="_blank" rel="noopener noreferrer">
            {inlines(node.children)}
          </a>
        );
    }
  });
}

function heading(level: number, children: ComponentChildren, key: number) {
  // The panel's own headings sit above: a note's headings start one level below them.
  const Tag = `h${Math.min(level + 2, 6)}` as 'h3';
  return <Tag key={key}>{children}</Tag>;
}

function blocks(nodes: Block[], onToggle: (line: number) => void): ComponentChildren {
  return nodes.map((node, index) => {
    switch (node.type) {
      case 'code':
        return (
          <pre key={index}>
            <code>{node.text}</code>
          </pre>
        );
      case 'heading':
        return heading(node.level, inlines(node.children), index);
      case 'rule':
        return <hr key={index} />;
      case 'quote':
        return <blockquote key={index}>{blocks(node.children, onToggle)}</blockquote>;
      case 'paragraph':
        return <p key={index}>{inlines(node.children)}</p>;
      case 'list': {
        const items = node.items.map((item) => (
          <li key={item.line} class={item.task ? 'task' : undefined}>
            {item.task && (
              <input
                type="checkbox"
                checked={item.checked}
                aria-label={t('notes.taskDone')}
                onChange={() => onToggle(item.line)}
                data-testid={`note-task-${item.line}`}
              />
            )}
            <div class="note-item-body">{blocks(item.children, onToggle)}</div>
          </li>
        ));
        return node.ordered ? (
          <ol key={index} start={node.start}>
            {items}
          </ol>
        ) : (
          <ul key={index}>{items}</ul>
        );
      }
    }
  });
}

/** Draws a rendered note body; ticking a task box reports the task's source line. */
export function MarkupView({ tree, onToggleTask }: { tree: unknown; onToggleTask: (line: number) => void }) {
  return <div class="note-markup">{blocks(tree as Block[], onToggleTask)}</div>;
}
